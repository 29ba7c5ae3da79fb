// The probe's command line: any argument vector gives what it asks for, as
// worked out here apart from the parser, or one of the documented usage
// errors. Then the module path made of it, through paths whose lengths and
// results are the fuzzer's, into buffers of any size.
#include "args.h"

#include <string.h>

#include <vector>

#include "fuzz_support.h"

namespace
{

using vormelind_fuzz::ConsumeUtf16;

bool IsOneOf(const wchar_t *psz, const std::vector<const wchar_t *> &rgpsz, size_t iFirst)
{
    for (size_t i = iFirst; i < rgpsz.size(); ++i) {
        if (rgpsz[i] == psz)
            return true;
    }
    return false;
}

void CheckParse(const std::vector<const wchar_t *> &rgpszArgs, const vormelind_probe::Options &opt)
{
    using namespace vormelind_probe;
    FUZZ_CHECK(!opt.pszModule || IsOneOf(opt.pszModule, rgpszArgs, 1));
    if (!opt.pFailure)
        return;
    FUZZ_CHECK(opt.pFailure == &c_failUnknownOption || opt.pFailure == &c_failTwoModules);
    FUZZ_CHECK(opt.pFailure->nExit == ExitUsage);
    FUZZ_CHECK(opt.pszBadArgText && IsOneOf(opt.pszBadArg, rgpszArgs, 1));
    // An unknown option starts with '-'; a second module is a second module.
    if (opt.pFailure == &c_failUnknownOption)
        FUZZ_CHECK(opt.pszBadArg[0] == L'-');
    else
        FUZZ_CHECK(opt.pszModule && opt.pszModule != opt.pszBadArg);
}

// What an argument list asks for, worked out here on its own from the
// help's words: after the first "--" every argument is a module; before it
// an option is one of the exact words, anything else that starts with '-'
// (and is more than "-") an unknown option, and the rest modules, the empty
// one too. The first module is the one to load, a second one is bad, and
// the first bad argument in the list is the one reported.
struct Asked {
    bool fJson = false;
    bool fHelp = false;
    bool fVersion = false;
    size_t iModule = 0; // 0: none
    size_t iBad = 0;    // 0: none
    bool fUnknown = false;
};

Asked WhatIsAsked(const std::vector<const wchar_t *> &rgpszArgs)
{
    Asked asked;
    size_t iEnd = rgpszArgs.size();
    for (size_t i = 1; i < rgpszArgs.size() && iEnd == rgpszArgs.size(); ++i) {
        if (std::wstring(rgpszArgs[i]) == L"--")
            iEnd = i;
    }
    std::vector<size_t> rgiModules;
    std::vector<size_t> rgiUnknown;
    for (size_t i = 1; i < rgpszArgs.size(); ++i) {
        const std::wstring strArg = rgpszArgs[i];
        if (i == iEnd)
            continue;
        if (i > iEnd)
            rgiModules.push_back(i);
        else if (strArg == L"--help" || strArg == L"-h" || strArg == L"/?")
            asked.fHelp = true;
        else if (strArg == L"--json")
            asked.fJson = true;
        else if (strArg == L"--version")
            asked.fVersion = true;
        else if (strArg.size() > 1 && strArg[0] == L'-')
            rgiUnknown.push_back(i);
        else
            rgiModules.push_back(i);
    }
    if (!rgiModules.empty())
        asked.iModule = rgiModules[0];
    const size_t iSecond = rgiModules.size() > 1 ? rgiModules[1] : 0;
    const size_t iUnknown = rgiUnknown.empty() ? 0 : rgiUnknown[0];
    asked.fUnknown = iUnknown && (!iSecond || iUnknown < iSecond);
    asked.iBad = asked.fUnknown ? iUnknown : iSecond;
    return asked;
}

// The parse gives what the arguments ask for, each argument by its own
// pointer.
void CheckParseAsAsked(const std::vector<const wchar_t *> &rgpszArgs,
                       const vormelind_probe::Options &opt)
{
    using namespace vormelind_probe;
    const Asked asked = WhatIsAsked(rgpszArgs);
    FUZZ_CHECK(opt.fJson == asked.fJson);
    FUZZ_CHECK(opt.fHelp == asked.fHelp);
    FUZZ_CHECK(opt.fVersion == asked.fVersion);
    FUZZ_CHECK(opt.pszModule == (asked.iModule ? rgpszArgs[asked.iModule] : nullptr));
    FUZZ_CHECK(opt.pszBadArg == (asked.iBad ? rgpszArgs[asked.iBad] : nullptr));
    if (!asked.iBad)
        FUZZ_CHECK(opt.pFailure == nullptr);
    else
        FUZZ_CHECK(opt.pFailure == (asked.fUnknown ? &c_failUnknownOption : &c_failTwoModules));
}

// Paths whose answers are the fuzzer's, each as Windows' functions give it:
// a length below the buffer's with the text and its terminator written, or a
// size needed (or the buffer's size, as XP cuts a module path) and the
// buffer holding only what fits.
class FuzzPaths
{
public:
    explicit FuzzPaths(FuzzedDataProvider &data) : m_data(data) {}

    DWORD GetFullPathNameW(const wchar_t *pszPath, DWORD cchBuffer, wchar_t *pszBuffer)
    {
        FUZZ_CHECK(pszPath != nullptr);
        return Answer(cchBuffer, pszBuffer);
    }
    DWORD GetFileAttributesW(const wchar_t *pszPath)
    {
        FUZZ_CHECK(wcslen(pszPath) < m_cchLastBuffer);
        return m_data.ConsumeIntegral<uint32_t>();
    }
    DWORD GetModuleFileNameW(wchar_t *pszBuffer, DWORD cchBuffer)
    {
        return Answer(cchBuffer, pszBuffer);
    }

private:
    DWORD Answer(DWORD cchBuffer, wchar_t *pszBuffer)
    {
        m_cchLastBuffer = cchBuffer;
        const std::wstring strPath = ConsumeUtf16(m_data, cchBuffer + 8);
        const size_t cchPath = wcslen(strPath.c_str());
        if (cchPath < cchBuffer) {
            wmemcpy(pszBuffer, strPath.c_str(), cchPath + 1);
            return m_data.ConsumeBool() ? static_cast<DWORD>(cchPath) : 0;
        }
        wmemcpy(pszBuffer, strPath.c_str(), cchBuffer);
        return m_data.ConsumeBool() ? cchBuffer : static_cast<DWORD>(cchPath + 1);
    }

    FuzzedDataProvider &m_data;
    size_t m_cchLastBuffer = 0;
};

void CheckModulePath(FuzzedDataProvider &data, const wchar_t *pszModule)
{
    using namespace vormelind_probe;
    const DWORD cchPath = data.ConsumeIntegralInRange<DWORD>(1, 600);
    std::vector<wchar_t> rgchPath(cchPath, L'#');
    FuzzPaths paths(data);
    FailureText failure = {};
    if (FindModulePath(paths, pszModule, rgchPath.data(), cchPath, &failure)) {
        FUZZ_CHECK(wmemchr(rgchPath.data(), L'\0', cchPath) != nullptr);
        FUZZ_CHECK(failure.pszBefore == nullptr);
    } else {
        FUZZ_CHECK(failure.pszBefore != nullptr && failure.pszAfter != nullptr);
        FUZZ_CHECK(!failure.pszPath || failure.pszPath == pszModule ||
                   wmemchr(rgchPath.data(), L'\0', cchPath) != nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    using namespace vormelind_probe;
    FuzzedDataProvider data(pbData, cbData);
    const size_t cArgs = data.ConsumeIntegralInRange<size_t>(0, 8);
    // Each argument in a block of its own, so a read past its end shows.
    std::vector<std::vector<wchar_t>> rgrgchArgs;
    for (size_t i = 0; i < cArgs; ++i) {
        std::wstring strArg = ConsumeUtf16(data, 40);
        strArg = strArg.substr(0, wcslen(strArg.c_str()));
        if (data.ConsumeBool())
            strArg = data.PickValueInArray({L"--json", L"--version", L"--help", L"-h", L"/?", L"--",
                                            L"-", L"--jso", L"--jsonfoo", L"--versio", L""});
        rgrgchArgs.emplace_back(strArg.c_str(), strArg.c_str() + strArg.size() + 1);
    }
    std::vector<const wchar_t *> rgpszArgs;
    for (const std::vector<wchar_t> &rgch : rgrgchArgs)
        rgpszArgs.push_back(rgch.data());

    Options options = {};
    ParseArgs(static_cast<int>(rgpszArgs.size()), rgpszArgs.data(), &options);
    CheckParse(rgpszArgs, options);
    CheckParseAsAsked(rgpszArgs, options);

    CheckModulePath(data, options.pszModule);

    // A folder of any length gets the module's name, or stays as it was.
    const std::wstring strDir = ConsumeUtf16(data, 300);
    const size_t cchDir = data.ConsumeIntegralInRange<size_t>(strDir.size() + 1, 320);
    std::vector<wchar_t> rgchDir(cchDir, L'#');
    wmemcpy(rgchDir.data(), strDir.c_str(), strDir.size() + 1);
    const std::vector<wchar_t> rgchBefore = rgchDir;
    if (!AppendModuleName(rgchDir.data(), cchDir))
        FUZZ_CHECK(rgchDir == rgchBefore);
    else
        FUZZ_CHECK(wcsstr(rgchDir.data(), c_szModuleName) != nullptr);
    return 0;
}
