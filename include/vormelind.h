/*
 * vormelind.h - public interface of Vormelind.dll for host programs.
 *
 * Vormelind.dll is a 32-bit Windows DLL that tells a host which Windows
 * release and edition it runs on, the service pack number, and the installed
 * DirectX version. Every export uses the cdecl calling convention and an
 * undecorated name; ordinals are Add=1, GetDXVer=2, GetOSVer=3, GetSPVer=4.
 *
 * This header compiles as C89 and as C++, and needs no other header.
 */
#ifndef VORMELIND_H
#define VORMELIND_H

/* MinGW and MSVC know __cdecl; spell it out for other 32-bit x86 GCC compilers. */
#if !defined(_MSC_VER) && !defined(__cdecl) && defined(__GNUC__) && defined(__i386__)
#define __cdecl __attribute__((__cdecl__))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- OS version codes returned by GetOSVer ----------------------------- */
/* High 16 bits: release family; low 16 bits: edition or processor variant. */

#define VORMELIND_OS_UNKNOWN 0x00000000UL   /* not identified, or failure */
#define VORMELIND_OS_NT4 0x19930000UL       /* Windows NT 4.0 and earlier */
#define VORMELIND_OS_2000 0x20000000UL      /* Windows 2000 */
#define VORMELIND_OS_XP_HOME 0x20010000UL   /* Windows XP Home Edition */
#define VORMELIND_OS_XP_PRO 0x20010001UL    /* Windows XP Professional */
#define VORMELIND_OS_XP_MCE 0x20010010UL    /* Windows XP Media Center Edition */
#define VORMELIND_OS_XP_X64 0x20010064UL    /* Windows XP Professional x64 Edition */
#define VORMELIND_OS_2003 0x20030000UL      /* Windows Server 2003, other NT 5.2 */
#define VORMELIND_OS_2003_R2 0x20030002UL   /* Windows Server 2003 R2 */
#define VORMELIND_OS_2008 0x20060001UL      /* Windows Server 2008 */
#define VORMELIND_OS_VISTA 0x20070001UL     /* Windows Vista */
#define VORMELIND_OS_VISTA_X64 0x20070002UL /* Windows Vista, x64 */
#define VORMELIND_OS_7 0x20090001UL         /* Windows 7 */
#define VORMELIND_OS_7_X64 0x20090002UL     /* Windows 7, x64 */
#define VORMELIND_OS_8 0x20120001UL         /* Windows 8 (and later, without a manifest) */
#define VORMELIND_OS_8_X64 0x20120002UL     /* Windows 8, x64 (likewise) */

/* Release families, the high half of an OS code. */
#define VORMELIND_OS_FAMILY_NT4 0x1993UL   /* Windows NT 4.0 and earlier */
#define VORMELIND_OS_FAMILY_2000 0x2000UL  /* Windows 2000 */
#define VORMELIND_OS_FAMILY_XP 0x2001UL    /* Windows XP, the x64 Edition included */
#define VORMELIND_OS_FAMILY_2003 0x2003UL  /* Windows Server 2003 and R2 */
#define VORMELIND_OS_FAMILY_2008 0x2006UL  /* Windows Server 2008 */
#define VORMELIND_OS_FAMILY_VISTA 0x2007UL /* Windows Vista */
#define VORMELIND_OS_FAMILY_7 0x2009UL     /* Windows 7 */
#define VORMELIND_OS_FAMILY_8 0x2012UL     /* Windows 8 (and later, without a manifest) */

/* The release family (high half) and the variant (low half) of an OS code. */
#define VORMELIND_OS_FAMILY(code) (((unsigned long)(code) >> 16) & 0xFFFFUL)
#define VORMELIND_OS_VARIANT(code) ((unsigned long)(code)&0xFFFFUL)

/* ---- Packed DirectX version returned by GetDXVer ----------------------- */
/* major << 16 | minor << 8 | letter index (1 = a ... 26 = z, 0 = none).   */

#define VORMELIND_DX_MAJOR(packed) (((unsigned long)(packed) >> 16) & 0xFFFFUL)
#define VORMELIND_DX_MINOR(packed) (((unsigned long)(packed) >> 8) & 0xFFUL)
#define VORMELIND_DX_LETTER_INDEX(packed) ((unsigned long)(packed)&0xFFUL)
/* The letter as a character, or a blank when there is none. */
#define VORMELIND_DX_LETTER(packed)                                                                \
    (VORMELIND_DX_LETTER_INDEX(packed) >= 1 && VORMELIND_DX_LETTER_INDEX(packed) <= 26             \
         ? (char)('a' - 1 + (int)VORMELIND_DX_LETTER_INDEX(packed))                                \
         : ' ')

/* A buffer of this many characters always holds the whole version text. */
#define VORMELIND_DX_TEXT_MAX 25

/* Result codes of GetDXVer (the HRESULT values S_OK and E_FAIL). */
#define VORMELIND_S_OK 0L
#define VORMELIND_E_FAIL ((long)0x80004005UL)

/* ---- Exports ----------------------------------------------------------- */

/* Ordinal 1: nA + nB in 32-bit two's complement, wrapping on overflow. */
int __cdecl Add(int nA, int nB);

/*
 * Ordinal 2: the installed DirectX version.
 * pVersion   receives the packed version; may be NULL.
 * pszVersion receives the text, e.g. "9.0c"; may be NULL.
 * cchVersion size of pszVersion in characters, terminator included; zero or
 *            less means no text is wanted. The text is cut to fit and always
 *            ends in a zero byte, and the buffer's last byte is set to zero.
 * Returns 0 (S_OK) when a version was found, E_FAIL otherwise.
 */
long __cdecl GetDXVer(unsigned long *pVersion, char *pszVersion, int cchVersion);

/* Ordinal 3: the OS version code (VORMELIND_OS_*), 0 when not identified. */
unsigned long __cdecl GetOSVer(void);

/* Ordinal 4: the service pack major number, 0 for none or on failure. */
unsigned short __cdecl GetSPVer(void);

/*
 * Pointer types for hosts that use LoadLibrary and GetProcAddress.
 * VORMELIND_PROC turns what GetProcAddress returns into one of them; going
 * through void (*)(void) tells GCC that the types differ on purpose:
 *   pfn = VORMELIND_PROC(VORMELIND_PFN_GETSPVER, GetProcAddress(h, "GetSPVer"));
 */
#define VORMELIND_PROC(type, proc) ((type)(void (*)(void))(proc))
typedef int(__cdecl *VORMELIND_PFN_ADD)(int nA, int nB);
typedef long(__cdecl *VORMELIND_PFN_GETDXVER)(unsigned long *pVersion, char *pszVersion,
                                              int cchVersion);
typedef unsigned long(__cdecl *VORMELIND_PFN_GETOSVER)(void);
typedef unsigned short(__cdecl *VORMELIND_PFN_GETSPVER)(void);

#ifdef __cplusplus
}
#endif

#endif /* VORMELIND_H */
