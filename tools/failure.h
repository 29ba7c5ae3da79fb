// The probe's exit codes and the kinds of failure, each with the name a
// script reads as error.code in the JSON. docs/probe.md's exit code table and
// --help list the same.
#pragma once

namespace vormelind_probe
{

enum ProbeExit {
    ExitReported = 0,      // report (or help) printed
    ExitInternal = 1,      // the probe could not work out a path
    ExitUsage = 2,         // unknown option, or more than one module named
    ExitNotFound = 3,      // no module at the path
    ExitNotLoadable = 4,   // a file is there, but LoadLibrary refuses it
    ExitMissingExport = 5, // the module lacks one of the four exports
    ExitModuleFault = 6,   // the module faulted during a call
};

struct Failure {
    int nExit;
    const char *pszCode;
};

inline constexpr Failure c_failBadPath = {ExitInternal, "bad_path"};
inline constexpr Failure c_failUnknownOption = {ExitUsage, "unknown_option"};
inline constexpr Failure c_failTwoModules = {ExitUsage, "more_than_one_module"};
inline constexpr Failure c_failNotFound = {ExitNotFound, "module_not_found"};
inline constexpr Failure c_failNotLoadable = {ExitNotLoadable, "module_not_loadable"};
inline constexpr Failure c_failMissingExport = {ExitMissingExport, "missing_exports"};
inline constexpr Failure c_failModuleFault = {ExitModuleFault, "module_fault"};

// What one failure says: BEFORE'PATH'AFTER, the quoted path left out when
// there is none; pszModule is the module path once the probe has one.
struct FailureText {
    const char *pszBefore;
    const wchar_t *pszPath;
    const char *pszAfter;
    const wchar_t *pszModule;
};

} // namespace vormelind_probe
