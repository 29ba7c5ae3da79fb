// What the probe's unit cases share: a TextSink that keeps what is written.
#pragma once

#include "text_sink.h"
#include "unit_support.h"

#include <string>

namespace vormelind_test
{

// Wide text is narrowed as a log shows it (the cases' paths are ASCII).
class StringSink : public vormelind_probe::TextSink
{
public:
    void Put(const char *psz) override { text += psz; }
    void PutWide(const wchar_t *psz) override { text += NarrowName(psz); }

    std::string text;
};

} // namespace vormelind_test
