/*
 * Writes JSON straight to a TextSink as the calls come in, building no document first. Each member
 * starts in Name, which puts the separator, the indent and the key, and its value follows.
 * m_nDepth and m_fFirst carry the state from call to call, so every BeginObject needs its
 * EndObject, and a member must be written inside an open object. Code page text is widened first
 * and then takes the same escaping path as wide text.
 */
#include "json_writer.h"

#include <stdio.h>
#include <windows.h>

namespace vormelind_probe
{

namespace
{

bool IsHighSurrogate(unsigned int ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsLowSurrogate(unsigned int ch)
{
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

} // namespace

void PutJsonChars(TextSink &out, const wchar_t *psz)
{
    for (; *psz; ++psz) {
        const unsigned int ch = static_cast<unsigned int>(*psz) & 0xFFFFu;
        // psz[1] is at worst the terminator.
        const unsigned int chNext = static_cast<unsigned int>(psz[1]) & 0xFFFFu;
        char szEscape[16];
        if (ch == '"' || ch == '\\')
            snprintf(szEscape, sizeof(szEscape), "\\%c", static_cast<char>(ch));
        else if (ch == '\n')
            snprintf(szEscape, sizeof(szEscape), "\\n");
        else if (ch == '\r')
            snprintf(szEscape, sizeof(szEscape), "\\r");
        else if (ch == '\t')
            snprintf(szEscape, sizeof(szEscape), "\\t");
        else if (IsHighSurrogate(ch) && IsLowSurrogate(chNext)) {
            snprintf(szEscape, sizeof(szEscape), "\\u%04x\\u%04x", ch, chNext);
            ++psz;
        } else if (IsHighSurrogate(ch) || IsLowSurrogate(ch))
            // Half a pair names no character: strict readers refuse its
            // escape, and others cannot write it out again as UTF-8.
            snprintf(szEscape, sizeof(szEscape), "\\ufffd");
        else if (ch < 0x20 || ch >= 0x7F)
            snprintf(szEscape, sizeof(szEscape), "\\u%04x", ch);
        else
            snprintf(szEscape, sizeof(szEscape), "%c", static_cast<char>(ch));
        out.Put(szEscape);
    }
}

void PutJsonAnsiChars(TextSink &out, const char *psz)
{
    wchar_t szWide[512] = L"";
    MultiByteToWideChar(CP_ACP, 0, psz, -1, szWide, ARRAYSIZE(szWide));
    // Text too long for the buffer makes the conversion fail and can leave it without a
    // terminator, which PutJsonChars needs to stop.
    szWide[ARRAYSIZE(szWide) - 1] = L'\0';
    PutJsonChars(out, szWide);
}

void JsonWriter::Indent(int nDepth)
{
    for (int i = 0; i < nDepth; ++i)
        m_out.Put("  ");
}

void JsonWriter::Name(const char *pszName)
{
    m_out.Put(m_fFirst ? "\n" : ",\n");
    m_fFirst = false;
    Indent(m_nDepth);
    // The name goes out unescaped, so it must hold no quote, backslash or control character.
    m_out.Printf("\"%s\": ", pszName);
}

void JsonWriter::BeginObject()
{
    m_out.Put("{");
    ++m_nDepth;
    m_fFirst = true;
}

void JsonWriter::BeginObject(const char *pszName)
{
    Name(pszName);
    BeginObject();
}

void JsonWriter::EndObject()
{
    --m_nDepth;
    m_out.Put("\n");
    Indent(m_nDepth);
    m_out.Put(m_nDepth == 0 ? "}\n" : "}");
    // The object just closed is itself a member of the one around it, so the next sibling needs a
    // comma. This is why one flag serves all levels and no stack is kept.
    m_fFirst = false;
}

void JsonWriter::Unsigned(const char *pszName, unsigned long dwValue)
{
    Name(pszName);
    m_out.Printf("%lu", dwValue);
}

void JsonWriter::Signed(const char *pszName, long nValue)
{
    Name(pszName);
    m_out.Printf("%ld", nValue);
}

void JsonWriter::Null(const char *pszName)
{
    Name(pszName);
    m_out.Put("null");
}

void JsonWriter::UnsignedOrNull(const char *pszName, bool fHas, unsigned long dwValue)
{
    if (fHas)
        Unsigned(pszName, dwValue);
    else
        Null(pszName);
}

void JsonWriter::String(const char *pszName, const wchar_t *psz)
{
    BeginString(pszName);
    Chars(psz);
    EndString();
}

void JsonWriter::AnsiStringOrNull(const char *pszName, const char *psz)
{
    if (!psz) {
        Null(pszName);
        return;
    }
    BeginString(pszName);
    AnsiChars(psz);
    EndString();
}

void JsonWriter::WideStringOrNull(const char *pszName, const wchar_t *psz)
{
    if (psz)
        String(pszName, psz);
    else
        Null(pszName);
}

void JsonWriter::BeginString(const char *pszName)
{
    Name(pszName);
    m_out.Put("\"");
}

} // namespace vormelind_probe
