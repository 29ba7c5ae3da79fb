/*
 * Formats into a fixed stack buffer and hands the result to the derived sink's Put.
 */
#include "text_sink.h"

#include <stdarg.h>
#include <stdio.h>

namespace vormelind_probe
{

void TextSink::Printf(const char *pszFormat, ...)
{
    char szText[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof(szText), pszFormat, args);
    va_end(args);
    Put(szText);
}

} // namespace vormelind_probe
