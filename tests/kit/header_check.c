/*
 * Compiled as C and as C++ of several standards, with every warning an error
 * (C++ also with -Wold-style-cast), and once more with -mrtd, which makes
 * stdcall the default: only the header's explicit cdecl keeps its prototypes
 * and pointer types assignable to the cdecl types below. The constants are
 * held against the OS code table, the macros against worked examples of the
 * packed DirectX version. This file itself uses no casts.
 */
#include "vormelind.h"

#define CHECK(name, cond) typedef char check_##name[(cond) ? 1 : -1]

/* The version macros are the project's version, as plain integers. */
CHECK(version_major, VORMELIND_VERSION_MAJOR == EXPECT_VERSION_MAJOR);
CHECK(version_minor, VORMELIND_VERSION_MINOR == EXPECT_VERSION_MINOR);
CHECK(version_patch, VORMELIND_VERSION_PATCH == EXPECT_VERSION_PATCH);
CHECK(version_tweak, VORMELIND_VERSION_TWEAK == EXPECT_VERSION_TWEAK);
CHECK(version_string, sizeof(VORMELIND_VERSION_STRING) == sizeof(EXPECT_VERSION_STRING));

/* The OS code table, row by row. */
CHECK(unknown, VORMELIND_OS_UNKNOWN == 0x00000000UL);
CHECK(nt4, VORMELIND_OS_NT4 == 0x19930000UL);
CHECK(w2000, VORMELIND_OS_2000 == 0x20000000UL);
CHECK(xp_home, VORMELIND_OS_XP_HOME == 0x20010000UL);
CHECK(xp_pro, VORMELIND_OS_XP_PRO == 0x20010001UL);
CHECK(xp_mce, VORMELIND_OS_XP_MCE == 0x20010010UL);
CHECK(xp_x64, VORMELIND_OS_XP_X64 == 0x20010064UL);
CHECK(s2003, VORMELIND_OS_2003 == 0x20030000UL);
CHECK(s2003_r2, VORMELIND_OS_2003_R2 == 0x20030002UL);
CHECK(s2008, VORMELIND_OS_2008 == 0x20060001UL);
CHECK(vista, VORMELIND_OS_VISTA == 0x20070001UL);
CHECK(vista_x64, VORMELIND_OS_VISTA_X64 == 0x20070002UL);
CHECK(w7, VORMELIND_OS_7 == 0x20090001UL);
CHECK(w7_x64, VORMELIND_OS_7_X64 == 0x20090002UL);
CHECK(w8, VORMELIND_OS_8 == 0x20120001UL);
CHECK(w8_x64, VORMELIND_OS_8_X64 == 0x20120002UL);
CHECK(family_nt4, VORMELIND_OS_FAMILY(VORMELIND_OS_NT4) == VORMELIND_OS_FAMILY_NT4);
CHECK(family_2000, VORMELIND_OS_FAMILY(VORMELIND_OS_2000) == VORMELIND_OS_FAMILY_2000);
CHECK(family_xp, VORMELIND_OS_FAMILY(VORMELIND_OS_XP_X64) == VORMELIND_OS_FAMILY_XP);
CHECK(family_2003, VORMELIND_OS_FAMILY(VORMELIND_OS_2003_R2) == VORMELIND_OS_FAMILY_2003);
CHECK(family_2008, VORMELIND_OS_FAMILY(VORMELIND_OS_2008) == VORMELIND_OS_FAMILY_2008);
CHECK(family_vista, VORMELIND_OS_FAMILY(VORMELIND_OS_VISTA_X64) == VORMELIND_OS_FAMILY_VISTA);
CHECK(family_7, VORMELIND_OS_FAMILY(VORMELIND_OS_7) == VORMELIND_OS_FAMILY_7);
CHECK(family_8, VORMELIND_OS_FAMILY(VORMELIND_OS_8_X64) == VORMELIND_OS_FAMILY_8);
CHECK(variant, VORMELIND_OS_VARIANT(VORMELIND_OS_XP_X64) == 0x0064UL);
/* A code held in a signed int, as a host might keep it, splits the same way. */
CHECK(family_signed, VORMELIND_OS_FAMILY(-2147418112) == 0x8001UL);
CHECK(variant_signed, VORMELIND_OS_VARIANT(-1) == 0xFFFFUL);

/* Packed versions: 9.0c, 8.1b, 7.0a, 9.0, 8.2, and letters at the edges. */
CHECK(dx_major, VORMELIND_DX_MAJOR(0x00090003UL) == 9);
CHECK(dx_major_wide, VORMELIND_DX_MAJOR(0xFFFF0000UL) == 0xFFFFUL);
CHECK(dx_minor, VORMELIND_DX_MINOR(0x00080102UL) == 1);
CHECK(dx_index, VORMELIND_DX_LETTER_INDEX(0x00080102UL) == 2);
CHECK(dx_letter_c, VORMELIND_DX_LETTER(0x00090003UL) == 'c');
CHECK(dx_letter_a, VORMELIND_DX_LETTER(0x00070001UL) == 'a');
CHECK(dx_letter_z, VORMELIND_DX_LETTER(0x0009001AUL) == 'z');
CHECK(dx_blank, VORMELIND_DX_LETTER(0x00090000UL) == ' ');
CHECK(dx_beyond_z, VORMELIND_DX_LETTER(0x0009001BUL) == ' ');
CHECK(dx_minor_2, VORMELIND_DX_MINOR(0x00080200UL) == 2);
CHECK(dx_text, VORMELIND_DX_TEXT_MAX >= 25);
CHECK(s_ok, VORMELIND_S_OK == 0);
/* E_FAIL is negative, and 0x80004005 as an unsigned 32-bit value. */
CHECK(e_fail, VORMELIND_E_FAIL < 0 && VORMELIND_E_FAIL + 0UL == 0x80004005UL);

#ifdef __cplusplus
extern "C" {
#endif

/* What GetProcAddress returns, turned into an export's type without a warning. */
typedef int(__stdcall *PFN_PROC_LIKE)(void);
VORMELIND_PFN_GETSPVER ConvertProc(PFN_PROC_LIKE pfnProc);
VORMELIND_PFN_GETSPVER ConvertProc(PFN_PROC_LIKE pfnProc)
{
    return VORMELIND_PROC(VORMELIND_PFN_GETSPVER, pfnProc);
}

/* The exports and the header's pointer types are cdecl whatever the default. */
typedef int(__attribute__((cdecl)) * PFN_CDECL_ADD)(int, int);
typedef long(__attribute__((cdecl)) * PFN_CDECL_GETDXVER)(unsigned long *, char *, int);
typedef unsigned long(__attribute__((cdecl)) * PFN_CDECL_GETOSVER)(void);
typedef unsigned short(__attribute__((cdecl)) * PFN_CDECL_GETSPVER)(void);
int CheckConventions(void);
int CheckConventions(void)
{
    PFN_CDECL_ADD rgpfnAdd[2];
    PFN_CDECL_GETDXVER rgpfnGetDXVer[2];
    PFN_CDECL_GETOSVER rgpfnGetOSVer[2];
    PFN_CDECL_GETSPVER rgpfnGetSPVer[2];
    VORMELIND_PFN_ADD pfnAdd = Add;
    VORMELIND_PFN_GETDXVER pfnGetDXVer = GetDXVer;
    VORMELIND_PFN_GETOSVER pfnGetOSVer = GetOSVer;
    VORMELIND_PFN_GETSPVER pfnGetSPVer = GetSPVer;
    rgpfnAdd[0] = Add;
    rgpfnAdd[1] = pfnAdd;
    rgpfnGetDXVer[0] = GetDXVer;
    rgpfnGetDXVer[1] = pfnGetDXVer;
    rgpfnGetOSVer[0] = GetOSVer;
    rgpfnGetOSVer[1] = pfnGetOSVer;
    rgpfnGetSPVer[0] = GetSPVer;
    rgpfnGetSPVer[1] = pfnGetSPVer;
    return rgpfnAdd[0] == rgpfnAdd[1] && rgpfnGetDXVer[0] == rgpfnGetDXVer[1] &&
           rgpfnGetOSVer[0] == rgpfnGetOSVer[1] && rgpfnGetSPVer[0] == rgpfnGetSPVer[1];
}

/* Every export referenced, directly and through the pointer types, and every
 * macro used on values only known at run time. */
unsigned long CallEveryExport(void);
unsigned long CallEveryExport(void)
{
    unsigned long dwPacked = 0;
    char szText[VORMELIND_DX_TEXT_MAX];
    int cchText = VORMELIND_DX_TEXT_MAX;
    VORMELIND_PFN_ADD pfnAdd = Add;
    VORMELIND_PFN_GETDXVER pfnGetDXVer = GetDXVer;
    VORMELIND_PFN_GETOSVER pfnGetOSVer = GetOSVer;
    VORMELIND_PFN_GETSPVER pfnGetSPVer = GetSPVer;
    long hr = pfnGetDXVer(&dwPacked, szText, cchText);
    unsigned long dwOSVer = pfnGetOSVer();
    unsigned short wSPVer = pfnGetSPVer();
    char chLetter = VORMELIND_DX_LETTER(dwPacked);
    unsigned long dwSum = VORMELIND_OS_FAMILY(dwOSVer) + VORMELIND_OS_VARIANT(dwOSVer) +
                          VORMELIND_DX_MAJOR(dwPacked) + VORMELIND_DX_MINOR(dwPacked) + wSPVer;
    if (hr == VORMELIND_E_FAIL || chLetter == ' ') {
        dwSum += 1UL;
    }
    return dwSum + pfnAdd(Add(1, 2), 3);
}

#ifdef __cplusplus
}
#endif
