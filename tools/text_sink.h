// Where the probe's text goes. The report and the failures are written to a
// TextSink: the probe's own binds stdout and stderr, a unit test collects the
// text in memory and compares it.
#pragma once

#include <wchar.h>

namespace vormelind_probe
{

class TextSink
{
public:
    // Narrow text as it stands; the probe's narrow text is ASCII.
    virtual void Put(const char *psz) = 0;
    // Wide text (a path) in the output's code page.
    virtual void PutWide(const wchar_t *psz) = 0;

    // printf-style text. Every format of the probe makes at most a few
    // hundred characters; what would not fit is cut.
    void Printf(const char *pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));

protected:
    ~TextSink() = default;
};

} // namespace vormelind_probe
