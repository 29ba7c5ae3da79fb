/*
 * host_bare.c - a host with no C runtime at all: its own entry point, its
 * own formatting, and kernel32 for output and exit. It needs nothing but the
 * kit and an import library of kernel32, which llvm-dlltool makes from the
 * .def beside this file: no Windows SDK, no MinGW runtime. So it builds with
 * a stock clang and lld for every kit, in the MSVC ABI (lib/Vormelind.lib)
 * and in MinGW's (lib/libVormelind.dll.a); the host guide gives the lines.
 *
 * Neither the SDK's nor MinGW's windows.h is at hand for every target, so
 * the few Win32 declarations it needs are its own.
 */
#include "vormelind.h"

typedef void *HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;

#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define TRUE 1

__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD nStdHandle);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE hFile, const void *pBuffer, DWORD cbToWrite,
                                               DWORD *pcbWritten, void *pOverlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int uExitCode);

/* One report line at a time; every line is far shorter than this. */
typedef struct LINE {
    char rgch[128];
    unsigned cch;
} LINE;

static void AppendText(LINE *pLine, const char *psz)
{
    while (*psz != '\0' && pLine->cch < sizeof(pLine->rgch)) {
        pLine->rgch[pLine->cch++] = *psz++;
    }
}

static void AppendHex(LINE *pLine, unsigned long dwValue)
{
    static const char szDigits[] = "0123456789ABCDEF";
    char szHex[11];
    int iDigit;
    szHex[0] = '0';
    szHex[1] = 'x';
    for (iDigit = 0; iDigit < 8; ++iDigit) {
        szHex[9 - iDigit] = szDigits[(dwValue >> (4 * iDigit)) & 0xFUL];
    }
    szHex[10] = '\0';
    AppendText(pLine, szHex);
}

static void AppendDecimal(LINE *pLine, long lValue)
{
    char szDecimal[12];
    char *pch = szDecimal + sizeof(szDecimal) - 1;
    unsigned long dwMagnitude = lValue < 0 ? 0UL - (unsigned long)lValue : (unsigned long)lValue;
    *pch = '\0';
    do {
        *--pch = (char)('0' + dwMagnitude % 10UL);
        dwMagnitude /= 10UL;
    } while (dwMagnitude != 0UL);
    if (lValue < 0) {
        *--pch = '-';
    }
    AppendText(pLine, pch);
}

static BOOL WriteLine(HANDLE hOut, LINE *pLine)
{
    DWORD cbWritten = 0;
    AppendText(pLine, "\n");
    return WriteFile(hOut, pLine->rgch, pLine->cch, &cbWritten, 0) && cbWritten == pLine->cch;
}

/* The entry point (lld-link -entry:HostStart, ld.lld --entry=HostStart). */
void __cdecl HostStart(void);
void __cdecl HostStart(void)
{
    HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    unsigned long dwPacked = 0;
    char szText[VORMELIND_DX_TEXT_MAX];
    long hr = GetDXVer(&dwPacked, szText, (int)sizeof(szText));
    BOOL fOk = TRUE;
    LINE line;

    line.cch = 0;
    AppendText(&line, "Add(2, 3) = ");
    AppendDecimal(&line, Add(2, 3));
    fOk &= WriteLine(hOut, &line);

    line.cch = 0;
    AppendText(&line, "GetOSVer() = ");
    AppendHex(&line, GetOSVer());
    fOk &= WriteLine(hOut, &line);

    line.cch = 0;
    AppendText(&line, "GetSPVer() = ");
    AppendDecimal(&line, GetSPVer());
    fOk &= WriteLine(hOut, &line);

    line.cch = 0;
    AppendText(&line, "GetDXVer() = ");
    AppendText(&line, hr < 0 ? "failed" : szText);
    AppendText(&line, ", packed ");
    AppendHex(&line, dwPacked);
    fOk &= WriteLine(hOut, &line);

    ExitProcess(fOk && hr >= 0 ? 0 : 1);
}
