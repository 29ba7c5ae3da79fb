// The probe's command line and its module path, against tables of argument
// lists and of scripted answers of the file functions.
#include "args.h"
#include "probe_support.h"

#include <vector>

namespace
{

using vormelind_probe::FailureText;
using vormelind_probe::Options;
using vormelind_test::CaseName;
using vormelind_test::NarrowName;
using vormelind_test::operator<<;

// An argument list without the program's name, separated by '|'.
std::vector<std::wstring> SplitArgs(const wchar_t *pszArgs)
{
    // ParseArgs gets an argument vector as main does, with the program's name in front, so a row
    // without arguments still passes a count of 1.
    std::vector<std::wstring> args = {L"vormelind-probe"};
    // Without this return, "" would go through the loop once and add one empty argument, which is
    // a different case: an empty argument names a module.
    if (!*pszArgs)
        return args;
    std::wstring strArgs = pszArgs;
    size_t ich = 0;
    for (;;) {
        size_t ichBar = strArgs.find(L'|', ich);
        // On the last argument ichBar is npos, so the count is far too large and substr stops at
        // the end of the text. For "x.dll|--json" the first round takes 5 characters from 0, the
        // second takes everything from 6.
        args.push_back(strArgs.substr(ich, ichBar - ich));
        if (ichBar == std::wstring::npos)
            return args;
        ich = ichBar + 1;
    }
}

// One row: the command line, then what Options must hold after parsing. Flags and module are
// checked in rows with a bad argument too, since parsing goes on after one.
struct ArgsCase {
    const char *pszName;
    const wchar_t *pszArgs; // '|' between arguments; "" for none
    bool fJson;
    bool fHelp;
    bool fVersion;
    const char *pszModule; // null: none given
    const char *pszCode;   // the failure's error.code, null: none
    // The words that stand before the bad argument in the message, with their closing space. This
    // and pszBadArg are null exactly in the rows where pszCode is null.
    const char *pszBadArgText;
    const char *pszBadArg;
};

// clang-format off
const ArgsCase kArgsCases[] = {
    // name                   arguments                  json   help   version module        failure                  text                            argument
    {"None",                  L"",                       false, false, false, nullptr,       nullptr,                 nullptr,                        nullptr},
    {"Module",                L"x.dll",                  false, false, false, "x.dll",       nullptr,                 nullptr,                        nullptr},
    {"JsonAfterModule",       L"x.dll|--json",           true,  false, false, "x.dll",       nullptr,                 nullptr,                        nullptr},
    {"HelpLong",              L"--help",                 false, true,  false, nullptr,       nullptr,                 nullptr,                        nullptr},
    {"HelpShort",             L"-h",                     false, true,  false, nullptr,       nullptr,                 nullptr,                        nullptr},
    {"HelpSlash",             L"/?",                     false, true,  false, nullptr,       nullptr,                 nullptr,                        nullptr},
    {"Version",               L"--version",              false, false, true,  nullptr,       nullptr,                 nullptr,                        nullptr},
    // A lone dash is a module name, as for most tools.
    {"LoneDashIsModule",      L"-",                      false, false, false, "-",           nullptr,                 nullptr,                        nullptr},
    {"DoubleDashEndsOptions", L"--|--json",              false, false, false, "--json",      nullptr,                 nullptr,                        nullptr},
    {"HelpAfterDoubleDash",   L"--|/?",                  false, false, false, "/?",          nullptr,                 nullptr,                        nullptr},
    {"UnknownOption",         L"--frobnicate",           false, false, false, nullptr,       "unknown_option",        "unknown option ",              "--frobnicate"},
    // --json counts wherever it stands, also after the bad argument.
    {"UnknownThenJson",       L"-x|--json",              true,  false, false, nullptr,       "unknown_option",        "unknown option ",              "-x"},
    {"TwoModules",            L"one.dll|two.dll",        false, false, false, "one.dll",     "more_than_one_module",  "more than one module given: ", "two.dll"},
    // The first bad argument is the one reported.
    {"FirstBadWins",          L"a|b|--bad",              false, false, false, "a",           "more_than_one_module",  "more than one module given: ", "b"},
    {"BadOptionFirst",        L"--bad|a|b",              false, false, false, "a",           "unknown_option",        "unknown option ",              "--bad"},
    // Options are whole words: no prefix of one, nor one with more after it.
    {"JsonPrefix",            L"--jso",                  false, false, false, nullptr,       "unknown_option",        "unknown option ",              "--jso"},
    {"JsonLonger",            L"--jsonfoo",              false, false, false, nullptr,       "unknown_option",        "unknown option ",              "--jsonfoo"},
    {"VersionPrefix",         L"--versio",               false, false, false, nullptr,       "unknown_option",        "unknown option ",              "--versio"},
    // An empty argument is a module name too, never left out.
    {"EmptySecondModule",     L"x.dll|",                 false, false, false, "x.dll",       "more_than_one_module",  "more than one module given: ", ""},
    {"EmptyFirstModule",      L"|x.dll",                 false, false, false, "",            "more_than_one_module",  "more than one module given: ", "x.dll"},
};
// clang-format on

class ParseArgsCase : public testing::TestWithParam<ArgsCase>
{
};

// Makes a null pointer comparable as text: a std::string must not be built from null, and
// comparing two char pointers with EXPECT_EQ would compare addresses.
std::string OrNull(const char *psz)
{
    return psz ? psz : "(null)";
}

// The wide twin, for the fields of Options that hold arguments. Both overloads return a narrow
// string, so a narrow column of the table can be held against a wide result.
std::string OrNull(const wchar_t *psz)
{
    return psz ? NarrowName(psz) : "(null)";
}

// Checks every field in every row, so an option that sets too much fails as well. In "a|b|--bad"
// the module stays "a" and the failure stays the one for "b"; in "--bad|a|b" the module is still
// noted after the failure.
TEST_P(ParseArgsCase, NotesOptionsAndTheFirstBadArgument)
{
    const ArgsCase &tc = GetParam();
    std::vector<std::wstring> args = SplitArgs(tc.pszArgs);
    std::vector<const wchar_t *> argv;
    // The pointers lead into the strings of args, so the loop takes each string by reference (a
    // copy would die at the end of its round) and args must stay unchanged while argv is in use.
    for (const std::wstring &arg : args)
        argv.push_back(arg.c_str());

    // Zeroed, so whatever ParseArgs does not touch reads as false or null, as the row "None"
    // expects.
    Options options = {};
    // Unlike main's argv, this one has no null pointer after the last argument; the count alone
    // marks the end.
    vormelind_probe::ParseArgs(static_cast<int>(argv.size()), argv.data(), &options);

    EXPECT_EQ(tc.fJson, options.fJson);
    EXPECT_EQ(tc.fHelp, options.fHelp);
    EXPECT_EQ(tc.fVersion, options.fVersion);
    EXPECT_EQ(OrNull(tc.pszModule), OrNull(options.pszModule));
    // pFailure is null when no argument was bad, so it is tested before its code is read. The
    // conditional has the type const char *, which also picks the narrow OrNull.
    EXPECT_EQ(OrNull(tc.pszCode), OrNull(options.pFailure ? options.pFailure->pszCode : nullptr));
    EXPECT_EQ(OrNull(tc.pszBadArgText), OrNull(options.pszBadArgText));
    EXPECT_EQ(OrNull(tc.pszBadArg), OrNull(options.pszBadArg));
}

INSTANTIATE_TEST_SUITE_P(Table, ParseArgsCase, testing::ValuesIn(kArgsCases), CaseName());

// Stands outside the table because SplitArgs turns "" into no arguments at all and so cannot
// express a single empty one.
TEST(ParseArgs, EmptyArgumentIsTheModule)
{
    const wchar_t *argv[] = {L"vormelind-probe", L""};
    Options options = {};
    vormelind_probe::ParseArgs(2, argv, &options);
    // Stops the test here on null, since the next check reads through the pointer.
    ASSERT_NE(nullptr, options.pszModule) << "an empty argument names a module (refused later)";
    EXPECT_EQ(L'\0', options.pszModule[0]);
    EXPECT_EQ(nullptr, options.pFailure);
}

// The file functions as FindModulePath sees them, scripted.
struct FakePaths {
    const wchar_t *pszFullPath; // what GetFullPathNameW makes, null: it fails
    DWORD dwAttributes;         // of that path
    const wchar_t *pszOwnPath;  // the probe's file, null: GetModuleFileNameW fails

    // Follows the return values of GetFullPathNameW: 0 for failure, the length without the
    // terminating zero on success, and the needed size with the zero when the buffer is too small.
    // In that last case the buffer is left as it was.
    static DWORD Copy(const wchar_t *pszFrom, wchar_t *pszTo, DWORD cchTo)
    {
        if (!pszFrom)
            return 0;
        DWORD cch = static_cast<DWORD>(wcslen(pszFrom));
        // Equal is already too small, because the zero needs a place too. "C:\a\long\way\x.dll"
        // has 19 characters: a buffer of 16 gets 20 back, and only one of 20 or more takes the
        // path.
        if (cch >= cchTo)
            return cch + 1; // too small: the size it needs
        wcscpy(pszTo, pszFrom);
        return cch;
    }

    // The argument is ignored: the row alone decides what the full path is, so no current
    // directory plays a part.
    DWORD GetFullPathNameW(const wchar_t *, DWORD cchPath, wchar_t *pszPath)
    {
        return Copy(pszFullPath, pszPath, cchPath);
    }
    // Gives the row's attributes for whatever path is asked about, so the tests do not notice
    // which path that was.
    DWORD GetFileAttributesW(const wchar_t *) { return dwAttributes; }
    DWORD GetModuleFileNameW(wchar_t *pszPath, DWORD cchPath)
    {
        // Like the system: a path cut to the buffer returns the buffer's size.
        DWORD cch = Copy(pszOwnPath, pszPath, cchPath);
        // Turns Copy's needed size into the system's answer. The probe's path of 30 characters in
        // a buffer of 16 makes Copy return 31, and the caller sees 16. The buffer keeps its old
        // content, so only the returned length tells that the path is not there.
        return cch > cchPath ? cchPath : cch;
    }
};

const DWORD FILE = FILE_ATTRIBUTE_ARCHIVE;
const DWORD DIR = FILE_ATTRIBUTE_DIRECTORY;
// All bits are set in this value, the directory bit among them. Code that tests only that bit
// would take a missing file for a folder; the row "MissingFileAsGiven" catches this.
const DWORD NONE = INVALID_FILE_ATTRIBUTES;

struct PathCase {
    const char *pszName;
    const wchar_t *pszModule; // the argument, null: none
    const wchar_t *pszFullPath;
    DWORD dwAttributes;
    const wchar_t *pszOwnPath;
    // The buffer's size with room for the zero. "C:\kit\Vormelind.dll" has 20 characters, so 21
    // just fits and 20 is too long. In "BesideTooLong" the probe's own path (20) fits into 24, but
    // the folder (11) with the DLL's name (13) needs 25.
    DWORD cchPath;
    const char *pszExpected; // the path made, or the failure's "BEFORE'PATH'"
};

// clang-format off
const PathCase kPathCases[] = {
    // name                  argument     full path                  attributes own path                           buffer expected
    {"FileAsGiven",          L"x.dll",    L"C:\\work\\x.dll",         FILE,     nullptr,                           64,    "C:\\work\\x.dll"},
    // A missing file is the loader's to report, under its full path.
    {"MissingFileAsGiven",   L"x.dll",    L"C:\\work\\x.dll",         NONE,     nullptr,                           64,    "C:\\work\\x.dll"},
    {"FolderGetsName",       L"kit",      L"C:\\kit",                 DIR,      nullptr,                           64,    "C:\\kit\\Vormelind.dll"},
    {"FolderWithSlash",      L"kit\\",    L"C:\\kit\\",               DIR,      nullptr,                           64,    "C:\\kit\\Vormelind.dll"},
    {"FolderForwardSlash",   L"kit/",     L"C:\\kit/",                DIR,      nullptr,                           64,    "C:\\kit/Vormelind.dll"},
    {"FolderJustFits",       L"kit",      L"C:\\kit",                 DIR,      nullptr,                           21,    "C:\\kit\\Vormelind.dll"},
    {"FolderTooLong",        L"kit",      L"C:\\kit",                 DIR,      nullptr,                           20,    "path too long: 'C:\\kit'"},
    {"NoFullPath",           L"",         nullptr,                    NONE,     nullptr,                           64,    "cannot make a full path of ''"},
    {"FullPathTooLong",      L"x.dll",    L"C:\\a\\long\\way\\x.dll", FILE,     nullptr,                           16,    "cannot make a full path of 'x.dll'"},
    {"BesideTheProbe",       nullptr,     nullptr,                    NONE,     L"C:\\kit\\bin\\vormelind-probe.exe", 64, "C:\\kit\\bin\\Vormelind.dll"},
    {"NoOwnPath",            nullptr,     nullptr,                    NONE,     nullptr,                           64,    "cannot find the probe's own path"},
    {"OwnPathCut",           nullptr,     nullptr,                    NONE,     L"C:\\kit\\bin\\vormelind-probe.exe", 16, "cannot find the probe's own path"},
    {"BesideTooLong",        nullptr,     nullptr,                    NONE,     L"C:\\kit\\bin\\probe.exe",        24,    "path too long: 'C:\\kit\\bin\\'"},
};
// clang-format on

class FindModulePathCase : public testing::TestWithParam<PathCase>
{
};

TEST_P(FindModulePathCase, MakesThePathOrSaysWhyNot)
{
    const PathCase &tc = GetParam();
    FakePaths paths = {tc.pszFullPath, tc.dwAttributes, tc.pszOwnPath};
    // Exactly as large as the size passed on, and filled with '#' so that an untouched buffer
    // cannot pass for an empty path.
    std::vector<wchar_t> path(tc.cchPath, L'#');
    FailureText failure = {};

    bool fFound =
        vormelind_probe::FindModulePath(paths, tc.pszModule, path.data(), tc.cchPath, &failure);

    // Path and failure are brought into one string, so a single column of the table serves both
    // outcomes and a wrong outcome shows up in the comparison.
    std::string strGot;
    if (fFound) {
        strGot = NarrowName(path.data());
    } else {
        ASSERT_NE(nullptr, failure.pszBefore);
        strGot = failure.pszBefore;
        // Goes by null, not by emptiness: an empty argument is still quoted and gives "cannot make
        // a full path of ''", while a failure of the probe's own path has nothing to quote.
        if (failure.pszPath)
            strGot += "'" + NarrowName(failure.pszPath) + "'";
        EXPECT_EQ(nullptr, failure.pszModule) << "no module path yet";
    }
    EXPECT_EQ(tc.pszExpected, strGot);
}

INSTANTIATE_TEST_SUITE_P(Table, FindModulePathCase, testing::ValuesIn(kPathCases), CaseName());

// The loader as documented: a name that ends in '.' is the file without
// the '.'; one whose file name has no '.' gets ".dll". It takes full paths
// only here: a name without a folder would be searched for.
struct FakeLoader {
    std::wstring nameGiven;
    std::wstring fileOpened;

    HMODULE LoadLibraryExW(const wchar_t *pszName, DWORD dwFlags)
    {
        EXPECT_EQ(0x1100u, dwFlags);
        nameGiven = pszName;
        size_t ichFile = nameGiven.find_last_of(L"\\/");
        EXPECT_NE(std::wstring::npos, ichFile) << "a bare name, searched for";
        fileOpened = nameGiven;
        if (!fileOpened.empty() && fileOpened.back() == L'.')
            fileOpened.pop_back();
        else if (nameGiven.find(L'.', ichFile + 1) == std::wstring::npos)
            fileOpened += L".dll";
        return reinterpret_cast<HMODULE>(0x10000);
    }
};

struct LoadCase {
    const char *pszName;
    const wchar_t *pszPath;
    size_t cchName;
    const wchar_t *pszGiven; // the name the loader gets, null: none fits
};

// clang-format off
const LoadCase kLoadCases[] = {
    {"WithExtension",      L"C:\\kit\\Vormelind.dll",  64, L"C:\\kit\\Vormelind.dll"},
    {"OtherExtension",     L"C:\\kit\\Vormelind.bin",  64, L"C:\\kit\\Vormelind.bin"},
    {"NoExtension",        L"C:\\kit\\Vormelind",      64, L"C:\\kit\\Vormelind."},
    {"DotInFolderOnly",    L"C:\\kit.1\\Vormelind",    64, L"C:\\kit.1\\Vormelind."},
    {"ForwardSlash",       L"C:\\kit.1/Vormelind",       64, L"C:\\kit.1/Vormelind."},
    {"DotFile",            L"C:\\kit\\.Vormelind",     64, L"C:\\kit\\.Vormelind"},
    {"NoExtensionFits",    L"C:\\kit\\Vormelind",      18, L"C:\\kit\\Vormelind."},
    {"NoExtensionTooLong", L"C:\\kit\\Vormelind",      17, nullptr},
    {"ExtensionFits",      L"C:\\kit\\Vormelind.dll",  21, L"C:\\kit\\Vormelind.dll"},
    {"ExtensionTooLong",   L"C:\\kit\\Vormelind.dll",  20, nullptr},
};
// clang-format on

class LoadModuleAsNamedCase : public testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadModuleAsNamedCase, LoadsTheFileNamed)
{
    const LoadCase &tc = GetParam();
    FakeLoader loader;
    std::vector<wchar_t> name(tc.cchName, L'#');

    HMODULE hModule =
        vormelind_probe::LoadModuleAsNamed(loader, tc.pszPath, name.data(), tc.cchName, 0x1100);

    if (!tc.pszGiven) {
        EXPECT_EQ(nullptr, hModule);
        EXPECT_EQ(L"", loader.nameGiven) << "the loader was asked after all";
        return;
    }
    EXPECT_NE(nullptr, hModule);
    EXPECT_EQ(NarrowName(tc.pszGiven), NarrowName(loader.nameGiven.c_str()));
    EXPECT_EQ(NarrowName(tc.pszPath), NarrowName(loader.fileOpened.c_str()))
        << "the loader opened another file than the one named";
}

INSTANTIATE_TEST_SUITE_P(Table, LoadModuleAsNamedCase, testing::ValuesIn(kLoadCases), CaseName());

} // namespace
