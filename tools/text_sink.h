// Where the probe's text goes. The report and the failures are written to a
// TextSink: the probe's own binds stdout and stderr, a unit test collects the
// text in memory and compares it.
#pragma once

#include <wchar.h>

// GCC checks the format as MinGW's own printf reads it; clang knows no
// gnu_printf, and checks it as C99 printf, which MinGW's is.
#ifdef __clang__
#define VORMELIND_PROBE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VORMELIND_PROBE_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#endif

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
    void Printf(const char *pszFormat, ...) VORMELIND_PROBE_PRINTF(2, 3);

protected:
    ~TextSink() = default;
};

} // namespace vormelind_probe
