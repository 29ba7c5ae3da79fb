/*
 * Turns the command line into an Options record, holds the help text, and builds the path strings
 * the module is loaded by. ParseArgs records what it sees and prints nothing, so its caller
 * chooses between help, version, a bad argument and a run. AppendModuleName and MakeLoadName then
 * work on buffers the caller owns: each measures the result, its closing zero included, before it
 * writes, and returns false with the buffer untouched when it does not fit.
 */
#include "args.h"

// The probe's own machine, as its help names the DLLs it loads.
#if defined(_M_ARM64) || defined(__aarch64__)
#define PROBE_OWN_DLL "an ARM64 DLL"
#elif defined(_WIN64)
// _WIN64 is defined in ARM64 builds too, so the ARM64 test has to come first.
#define PROBE_OWN_DLL "a 64-bit DLL"
#else
#define PROBE_OWN_DLL "a 32-bit DLL"
#endif

namespace vormelind_probe
{

const wchar_t c_szModuleName[] = L"Vormelind.dll";

// PROBE_OWN_DLL is joined in as an adjacent literal, so it must stay a string literal. The exit
// codes listed here have to change together with ProbeExit.
const char c_szHelp[] =
    "Usage: vormelind-probe [--json] [MODULE]\n"
    "       vormelind-probe --version | --help\n"
    "\n"
    "Loads Vormelind.dll, calls its four exports and reports what they answer:\n"
    "the module's path and file version, the Windows release (GetOSVer) with\n"
    "its code and the version facts it was given, the service pack (GetSPVer),\n"
    "the DirectX version (GetDXVer) with its packed number, and a sum from Add.\n"
    "\n"
    "  MODULE     the module to load: a file, or a folder that holds Vormelind.dll.\n"
    "             Without it the probe loads Vormelind.dll from its own folder.\n"
    "  --json     print the report as one JSON object; on failure print one\n"
    "             JSON object that names the error, as well as the line on stderr.\n"
    "  --version  print the probe's version and the commit it was built from\n"
    "             (with --json, as one JSON object).\n"
    "  --help, -h, /?\n"
    "             print this help.\n"
    "  --         take what follows as the module, even if it starts with '-'.\n"
    "\n"
    "Exit codes:\n"
    "  0  report printed (or this help, or the version)\n"
    "  1  bad path: the module's path is empty, or too long for a full path\n"
    "  2  bad command line: unknown option, or more than one module\n"
    "  3  module not found\n"
    "  4  module not loadable: not " PROBE_OWN_DLL ", cut short, or it failed to start\n"
    "  5  missing exports: the module lacks one of Add, GetDXVer, GetOSVer, GetSPVer\n"
    "  6  module fault: the module faulted during a call\n";

namespace
{

bool IsHelpOption(const wchar_t *pszArg)
{
    return wcscmp(pszArg, L"--help") == 0 || wcscmp(pszArg, L"-h") == 0 ||
           wcscmp(pszArg, L"/?") == 0;
}

// pFailure doubles as the flag that an argument was already noted, so later calls change nothing.
// Pointers are stored, not copies: the failure and both texts must outlive pOptions.
void NoteBadArg(Options *pOptions, const Failure &failure, const char *pszText,
                const wchar_t *pszArg)
{
    if (pOptions->pFailure)
        return;
    pOptions->pFailure = &failure;
    pOptions->pszBadArgText = pszText;
    pOptions->pszBadArg = pszArg;
}

} // namespace

void ParseArgs(int argc, const wchar_t *const *argv, Options *pOptions)
{
    // Set by "--"; from then on even "--help" is taken as a module path.
    bool fOptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const wchar_t *pszArg = argv[i];
        // Help comes first because "-h" would otherwise be an unknown option. A lone "-" and an
        // empty argument pass both option tests and count as the module.
        if (!fOptionsEnd && IsHelpOption(pszArg)) {
            pOptions->fHelp = true;
        } else if (!fOptionsEnd && pszArg[0] == L'-' && pszArg[1] != L'\0') {
            if (wcscmp(pszArg, L"--json") == 0)
                pOptions->fJson = true;
            else if (wcscmp(pszArg, L"--version") == 0)
                pOptions->fVersion = true;
            else if (wcscmp(pszArg, L"--") == 0)
                fOptionsEnd = true;
            else
                NoteBadArg(pOptions, c_failUnknownOption, "unknown option ", pszArg);
        } else if (pOptions->pszModule) {
            NoteBadArg(pOptions, c_failTwoModules, "more than one module given: ", pszArg);
        } else {
            pOptions->pszModule = pszArg;
        }
    }
}

bool AppendModuleName(wchar_t *pszDir, size_t cchDir)
{
    size_t cch = wcslen(pszDir);
    bool fSlash = cch > 0 && (pszDir[cch - 1] == L'\\' || pszDir[cch - 1] == L'/');
    // "C:\t" has 4 characters and no closing slash, so 4 + 1 + 13 + 1 = 19 must fit.
    size_t cchNeeded = cch + (fSlash ? 0 : 1) + wcslen(c_szModuleName) + 1;
    if (cchNeeded > cchDir)
        return false;
    if (!fSlash)
        wcscat(pszDir, L"\\");
    wcscat(pszDir, c_szModuleName);
    return true;
}

bool MakeLoadName(const wchar_t *pszPath, wchar_t *pszName, size_t cchName)
{
    // The dot is looked for in the last component alone: "C:\a.b\mod", 10 characters, becomes
    // "C:\a.b\mod." and needs 12 with the zero.
    const wchar_t *pszFile = pszPath;
    for (const wchar_t *pch = pszPath; *pch; ++pch) {
        if (*pch == L'\\' || *pch == L'/')
            pszFile = pch + 1;
    }
    bool fAppendDot = wcschr(pszFile, L'.') == nullptr;
    size_t cch = wcslen(pszPath);
    if (cch + (fAppendDot ? 1 : 0) + 1 > cchName)
        return false;
    wcscpy(pszName, pszPath);
    if (fAppendDot)
        wcscat(pszName, L".");
    return true;
}

} // namespace vormelind_probe
