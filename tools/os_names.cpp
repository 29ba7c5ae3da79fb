/*
 * Turns an OS version code into text by searching one table. GetOSName gives the table's name or
 * null, and GetOSNameText builds on it, putting a reason in place of the null. GetOSCaveat looks
 * only at the code's family, so it works without a table row. The pointers returned are to static
 * text, which the caller must not free.
 */
#include "os_names.h"

#include <algorithm>

#include "vormelind.h"

namespace vormelind_probe
{

const OsName c_rgOsNames[] = {
    {VORMELIND_OS_NT4, "Windows NT 4.0 and earlier"},
    {VORMELIND_OS_2000, "Windows 2000"},
    {VORMELIND_OS_XP_HOME, "Windows XP Home Edition"},
    {VORMELIND_OS_XP_PRO, "Windows XP Professional"},
    {VORMELIND_OS_XP_MCE, "Windows XP Media Center Edition"},
    {VORMELIND_OS_XP_X64, "Windows XP Professional x64 Edition"},
    {VORMELIND_OS_2003, "Windows Server 2003"},
    {VORMELIND_OS_2003_R2, "Windows Server 2003 R2"},
    {VORMELIND_OS_2008, "Windows Server 2008"},
    {VORMELIND_OS_VISTA, "Windows Vista"},
    {VORMELIND_OS_VISTA_X64, "Windows Vista, x64"},
    {VORMELIND_OS_7, "Windows 7"},
    {VORMELIND_OS_7_X64, "Windows 7, x64"},
    {VORMELIND_OS_8, "Windows 8"},
    {VORMELIND_OS_8_X64, "Windows 8, x64"},
};
const size_t c_cOsNames = sizeof(c_rgOsNames) / sizeof(c_rgOsNames[0]);

const char c_szWindows8Caveat[] =
    "Windows 8.1 and later also read as Windows 8 to a host without a compatibility manifest, "
    "like this probe";

const char *GetOSName(unsigned long dwCode)
{
    const OsName *pEnd = c_rgOsNames + c_cOsNames;
    const OsName *pRow = std::find_if(c_rgOsNames, pEnd,
                                      [dwCode](const OsName &row) { return row.dwCode == dwCode; });
    return pRow != pEnd ? pRow->pszName : nullptr;
}

const char *GetOSNameText(unsigned long dwCode)
{
    const char *pszName = GetOSName(dwCode);
    if (pszName)
        return pszName;
    // No row carries VORMELIND_OS_UNKNOWN, so that code also ends up here and is told apart from a
    // code that has no row.
    return dwCode == VORMELIND_OS_UNKNOWN ? "not identified" : "not in the code table";
}

const char *GetOSCaveat(unsigned long dwCode)
{
    return VORMELIND_OS_FAMILY(dwCode) == VORMELIND_OS_FAMILY_8 ? c_szWindows8Caveat : nullptr;
}

} // namespace vormelind_probe
