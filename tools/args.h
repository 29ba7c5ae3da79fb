// The probe's command line and the path of the module it loads.
#pragma once

#include <wchar.h>
#include <windows.h>

#include "failure.h"

namespace vormelind_probe
{

extern const char c_szHelp[];
extern const wchar_t c_szModuleName[];

struct Options {
    bool fJson;
    bool fHelp;
    bool fVersion;
    const wchar_t *pszModule; // null: beside the probe
    // The first bad argument, if any, and what the report says before it.
    const Failure *pFailure;
    const char *pszBadArgText;
    const wchar_t *pszBadArg;
};

// Reads every argument first, so that --json anywhere also shapes the report
// of a bad one; the first bad argument is the one noted. pOptions starts
// cleared.
void ParseArgs(int argc, const wchar_t *const *argv, Options *pOptions);

// What to do about an argument that makes no full path (empty, or too long).
inline constexpr const char *c_pszBadPathHint =
    " (empty, or too long): name the module's file, or a folder that holds Vormelind.dll";

// Appends "\Vormelind.dll" to a folder (no second backslash after one that
// ends it); false, with pszDir unchanged, when cchDir cannot hold it.
bool AppendModuleName(wchar_t *pszDir, size_t cchDir);

// The module path: the argument made absolute (a folder gets the module's
// name appended), or Vormelind.dll beside the probe. False, with what to
// report (as bad_path) in pFailure, when no path could be made. TPaths offers
// GetFullPathNameW, GetFileAttributesW and GetModuleFileNameW, the last for
// the probe's own file.
template <class TPaths>
bool FindModulePath(TPaths &paths, const wchar_t *pszModule, wchar_t *pszPath, DWORD cchPath,
                    FailureText *pFailure)
{
    *pFailure = {nullptr, nullptr, "", nullptr};
    if (pszModule) {
        DWORD cch = paths.GetFullPathNameW(pszModule, cchPath, pszPath);
        if (cch == 0 || cch >= cchPath) {
            *pFailure = {"cannot make a full path of ", pszModule, c_pszBadPathHint, nullptr};
            return false;
        }
        DWORD dwAttr = paths.GetFileAttributesW(pszPath);
        if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY) &&
            !AppendModuleName(pszPath, cchPath)) {
            *pFailure = {"path too long: ", pszPath, "", nullptr};
            return false;
        }
        return true;
    }
    DWORD cch = paths.GetModuleFileNameW(pszPath, cchPath);
    if (cch == 0 || cch >= cchPath) {
        *pFailure = {"cannot find the probe's own path", nullptr, "", nullptr};
        return false;
    }
    wchar_t *pszSlash = wcsrchr(pszPath, L'\\');
    if (pszSlash)
        pszSlash[1] = L'\0';
    else
        pszPath[0] = L'\0';
    if (!AppendModuleName(pszPath, cchPath)) {
        *pFailure = {"path too long: ", pszPath, "", nullptr};
        return false;
    }
    return true;
}

// The name the loader is given for the module at pszPath, a full path as
// FindModulePath makes it, so that nothing is loaded by a bare name. The
// loader appends ".dll" to a file name without a '.', and a trailing '.' is
// the documented way to keep it from that: such a name gets one, and any
// other stays as it is. False when cchName cannot hold the name.
bool MakeLoadName(const wchar_t *pszPath, wchar_t *pszName, size_t cchName);

// Loads the module at pszPath as named (MakeLoadName), pszName the buffer
// for the name; null when the name does not fit, or the loader's answer.
// TLoader offers LoadLibraryExW(pszName, dwFlags).
template <class TLoader>
HMODULE LoadModuleAsNamed(TLoader &loader, const wchar_t *pszPath, wchar_t *pszName, size_t cchName,
                          DWORD dwFlags)
{
    if (!MakeLoadName(pszPath, pszName, cchName))
        return nullptr;
    return loader.LoadLibraryExW(pszName, dwFlags);
}

} // namespace vormelind_probe
