// The probe's JSON: one object, two spaces of indent a level, members in
// the order written. Every string comes out as plain ASCII whatever the code
// page: everything outside printable ASCII becomes a \u escape, a surrogate
// pair its two escapes, and half a pair without the other half (a Windows
// path may hold one) the replacement character U+FFFD.
#pragma once

#include "text_sink.h"

namespace vormelind_probe
{

// The inside of a JSON string, escaped.
void PutJsonChars(TextSink &out, const wchar_t *psz);
// Text in the system's code page (a system message), escaped. At most 511
// characters are taken; every caller's text is shorter.
void PutJsonAnsiChars(TextSink &out, const char *psz);

class JsonWriter
{
public:
    explicit JsonWriter(TextSink &out) : m_out(out) {}

    // The top-level object, and one nested in it by name.
    void BeginObject();
    void BeginObject(const char *pszName);
    // Closes the innermost object; closing the top one ends the line too.
    void EndObject();

    void Unsigned(const char *pszName, unsigned long dwValue);
    void Signed(const char *pszName, long nValue);
    // The value, or null when there is none.
    void UnsignedOrNull(const char *pszName, bool fHas, unsigned long dwValue);
    void String(const char *pszName, const wchar_t *psz);
    // ASCII or system code page text; null for a null pointer.
    void AnsiStringOrNull(const char *pszName, const char *psz);
    void WideStringOrNull(const char *pszName, const wchar_t *psz);

    // A string made of pieces: BeginString, any number of Chars and
    // AnsiChars, EndString.
    void BeginString(const char *pszName);
    void Chars(const wchar_t *psz) { PutJsonChars(m_out, psz); }
    void AnsiChars(const char *psz) { PutJsonAnsiChars(m_out, psz); }
    void EndString() { m_out.Put("\""); }

private:
    // The separator and the indent before a member, and its name.
    void Name(const char *pszName);
    void Null(const char *pszName);
    void Indent(int nDepth);

    TextSink &m_out;
    int m_nDepth = 0;
    bool m_fFirst = true; // no member yet in the innermost object
};

} // namespace vormelind_probe
