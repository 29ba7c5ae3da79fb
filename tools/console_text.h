// How the probe's text reaches a standard handle so that every path reads
// right: a console is given UTF-16 (WriteConsoleW), which it shows whatever
// its code page; anything else (a file, a pipe) gets UTF-8 bytes, which a
// script can decode whatever the system's ANSI code page. Either way a line
// ends with CR LF, as a Windows console program's text does.
//
// The decision is a template over the platform, which the probe binds to
// Win32 and the unit tests to a fake that records every write.
#pragma once

#include <stddef.h>
#include <wchar.h>
#include <windows.h>

#include "text_sink.h"

namespace vormelind_probe
{

// UTF-8 of the UTF-16 text psz, cut where it would not fit in cbOut (always
// ended with a zero when cbOut > 0); a surrogate without its partner becomes
// U+FFFD. Returns the bytes written, the zero not counted.
size_t Utf16ToUtf8(const wchar_t *psz, char *pszOut, size_t cbOut);

// TPlatform offers, for its Handle type:
//   bool IsConsole(Handle h)                        h is a console screen buffer
//   bool WriteConsoleW(Handle h, const wchar_t *, DWORD cch)
//   bool WriteFile(Handle h, const char *, DWORD cb)
//   void AnsiToWide(const char *, wchar_t *, size_t cchOut)
//                                   text of the ANSI code page (the system's
//                                   messages) as UTF-16, cut to fit, ended
//                                   with a zero
template <class TPlatform> class ConsoleText : public TextSink
{
public:
    typedef typename TPlatform::Handle Handle;

    ConsoleText(TPlatform &platform, Handle h)
        : m_platform(platform), m_h(h), m_fConsole(platform.IsConsole(h))
    {
    }

    // The probe's own text is ASCII; the system's messages in it are in the
    // ANSI code page. Either goes out the way the wide text does.
    void Put(const char *psz) override
    {
        wchar_t szWide[c_cchNarrowMax];
        if (!IsAscii(psz)) {
            m_platform.AnsiToWide(psz, szWide, c_cchNarrowMax);
            PutWide(szWide);
            return;
        }
        size_t cch = 0;
        for (; *psz; ++psz) {
            szWide[cch++] = static_cast<wchar_t>(*psz);
            if (cch == c_cchNarrowMax - 1) {
                szWide[cch] = L'\0';
                PutWide(szWide);
                cch = 0;
            }
        }
        szWide[cch] = L'\0';
        PutWide(szWide);
    }

    void PutWide(const wchar_t *psz) override
    {
        // Line by line, each "\n" written as CR LF.
        while (*psz) {
            const wchar_t *pszEnd = wcschr(psz, L'\n');
            size_t cch = pszEnd ? static_cast<size_t>(pszEnd - psz) : wcslen(psz);
            WriteRun(psz, cch);
            if (!pszEnd)
                return;
            WriteRun(L"\r\n", 2);
            psz = pszEnd + 1;
        }
    }

    bool IsConsole() const { return m_fConsole; }

private:
    static const size_t c_cchChunk = 256;
    // Narrow text that is not ASCII is a line with a system message in it,
    // well below this (TextSink::Printf makes at most 511 characters).
    static const size_t c_cchNarrowMax = 1024;

    static bool IsAscii(const char *psz)
    {
        for (; *psz; ++psz)
            if (static_cast<unsigned char>(*psz) >= 0x80)
                return false;
        return true;
    }

    // cch characters of psz, no newline among them, in pieces of a chunk.
    void WriteRun(const wchar_t *psz, size_t cch)
    {
        while (cch > 0) {
            wchar_t szPiece[c_cchChunk];
            size_t cchPiece = cch;
            if (cchPiece > c_cchChunk - 1) {
                cchPiece = c_cchChunk - 1;
                // A surrogate pair stays in one piece.
                if (psz[cchPiece - 1] >= 0xD800 && psz[cchPiece - 1] < 0xDC00)
                    --cchPiece;
            }
            wmemcpy(szPiece, psz, cchPiece);
            szPiece[cchPiece] = L'\0';
            WritePiece(szPiece, cchPiece);
            psz += cchPiece;
            cch -= cchPiece;
        }
    }

    void WritePiece(const wchar_t *psz, size_t cch)
    {
        if (m_fConsole && m_platform.WriteConsoleW(m_h, psz, static_cast<DWORD>(cch)))
            return;
        // Three bytes of UTF-8 at most for each UTF-16 unit.
        char szUtf8[3 * c_cchChunk + 1];
        size_t cb = Utf16ToUtf8(psz, szUtf8, sizeof(szUtf8));
        m_platform.WriteFile(m_h, szUtf8, static_cast<DWORD>(cb));
    }

    TPlatform &m_platform;
    Handle m_h;
    bool m_fConsole;
};

} // namespace vormelind_probe
