// The probe's names for the OS version codes, as the code table names them.
#pragma once

#include <stddef.h>

namespace vormelind_probe
{

struct OsName {
    unsigned long dwCode;
    const char *pszName;
};

// Every code of the header that names a system, once each.
extern const OsName c_rgOsNames[];
extern const size_t c_cOsNames;

extern const char c_szWindows8Caveat[];

// Null for 0 (not identified) and for a code the table lacks.
const char *GetOSName(unsigned long dwCode);
// The name, or why there is none.
const char *GetOSNameText(unsigned long dwCode);
// Null unless the code is of the Windows 8 family, which later systems
// also read as to a host without a manifest.
const char *GetOSCaveat(unsigned long dwCode);

} // namespace vormelind_probe
