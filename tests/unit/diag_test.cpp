// GetDXVerFromDiag against a scripted COM world: a fake provider and two fake
// containers behind the real interfaces of <dxdiag.h>, counting AddRef and
// Release, and a fake COM layer; all of them log into one shared call log.
// First: it defines the identifiers that the expected calls name.
#include "provider_ids.h"

#include <string.h>

#include "diag.h"
#include "unit_support.h"

namespace
{

using vormelind_test::CallLog;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::FormatHex;
using vormelind_test::FormatInt;
using vormelind_test::NarrowName;

// What one GetProp answers. The variant is written whatever the result, so a
// query that trusts a failed GetProp shows.
struct PropScript {
    // Returned after the variant has been filled, so a failing code can travel together with a
    // value: MajorGetPropFailsValued scripts E_FAIL with a VT_UI4 of 7.
    HRESULT hr;
    VARTYPE vt;              // VT_EMPTY: the variant is left alone
    ULONG ulVal;             // for the number types
    const wchar_t *pwszText; // for the string types; null gives a null BSTR
};

// The step of the lifecycle that fails, if any.
enum FailAt { FAIL_NONE, FAIL_CREATE, FAIL_INITIALIZE, FAIL_ROOT, FAIL_CHILD };

// The input of one query. DiagWorld keeps a reference to it and no copy, so the script has to be
// declared before the world and outlive it; both tests hold the two as locals in that order.
struct DiagScript {
    HRESULT hrCoInit;
    FailAt failAt;
    PropScript major;
    PropScript minor;
    PropScript letter;
};

// Declared ahead because the fakes and the world need each other: the world holds the fakes by
// value and so needs their full types, while they hold only a reference back. The fake methods
// that look into the world are therefore defined below it.
class DiagWorld;

// Writes a GUID as text with upper-case digits, so that identifiers can be compared inside a log
// line. The result is 38 characters, 32 digits, 4 hyphens and 2 braces, which with the terminator
// takes 39 of the 40 bytes.
std::string FormatGuid(const GUID &guid)
{
    char szText[40];
    _snprintf(szText, sizeof(szText), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
              guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
              guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // _snprintf writes no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

// Reference counting shared by the fake objects.
class FakeRefs
{
public:
    FakeRefs(CallLog &log, const char *pszName) : m_log(log), m_pszName(pszName) {}

    // Counts calls made through the interface only. HandOut does not raise it, so an expected
    // value of 0 means that the query took no further reference of its own.
    int cAddRefs = 0;
    int cReleases = 0;
    int nRefs = 0;
    bool fHandedOut = false;

    // Gives the caller the one reference that comes with a COM out parameter. It writes no log
    // line, because the call that hands the object out is logged already.
    void HandOut()
    {
        fHandedOut = true;
        nRefs = 1;
    }
    ULONG AddRef()
    {
        Log("AddRef");
        ++cAddRefs;
        return static_cast<ULONG>(++nRefs);
    }
    // Frees nothing at zero, since the fakes are members of DiagWorld and live until it goes. The
    // count can fall below zero, which is how one release too many shows: from 1, two releases
    // leave -1.
    ULONG Release()
    {
        Log("Release");
        ++cReleases;
        return static_cast<ULONG>(--nRefs);
    }
    void Log(const std::string &strCall)
    {
        m_log.push_back(std::string(m_pszName) + "." + strCall);
    }

private:
    CallLog &m_log;
    const char *m_pszName;
};

// One class plays the root, the child and the stray. Which part an object has is decided by
// comparing its address with the members of the world, not by a flag, so a copy would have no part
// at all.
class FakeContainer : public IDxDiagContainer
{
public:
    FakeContainer(DiagWorld &world, CallLog &log, const char *pszName)
        : refs(log, pszName), m_world(world)
    {
    }
    FakeContainer(const FakeContainer &) = delete;
    FakeContainer &operator=(const FakeContainer &) = delete;

    FakeRefs refs;

    // No expected list contains this call, so one made by the query fails the comparison of logs.
    // The refusal clears the out pointer, as COM asks of a failed QueryInterface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override
    {
        refs.Log("QueryInterface");
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return refs.Release(); }
    HRESULT STDMETHODCALLTYPE GetNumberOfChildContainers(DWORD *) override
    {
        refs.Log("GetNumberOfChildContainers");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumChildContainerNames(DWORD, LPWSTR, DWORD) override
    {
        refs.Log("EnumChildContainerNames");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetChildContainer(LPCWSTR pwszName,
                                                IDxDiagContainer **ppInstance) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfProps(DWORD *) override
    {
        refs.Log("GetNumberOfProps");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumPropNames(DWORD, LPWSTR, DWORD) override
    {
        refs.Log("EnumPropNames");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetProp(LPCWSTR pwszName, VARIANT *pVar) override;

private:
    DiagWorld &m_world;
};

class FakeProvider : public IDxDiagProvider
{
public:
    FakeProvider(DiagWorld &world, CallLog &log, const char *pszName)
        : refs(log, pszName), m_world(world)
    {
    }
    FakeProvider(const FakeProvider &) = delete;
    FakeProvider &operator=(const FakeProvider &) = delete;

    FakeRefs refs;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override
    {
        refs.Log("QueryInterface");
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return refs.Release(); }
    HRESULT STDMETHODCALLTYPE Initialize(DXDIAG_INIT_PARAMS *pParams) override;
    HRESULT STDMETHODCALLTYPE GetRootContainer(IDxDiagContainer **ppInstance) override;

private:
    DiagWorld &m_world;
};

// The script, the log and every object of one query. Objects handed out on
// a failed call are the strays: nothing may touch them.
class DiagWorld
{
public:
    explicit DiagWorld(const DiagScript &scriptIn)
        : script(scriptIn), provider(*this, log, "Provider"), root(*this, log, "Root"),
          sysInfo(*this, log, "SysInfo"), strayProvider(*this, log, "StrayProvider"),
          strayContainer(*this, log, "StrayContainer")
    {
    }
    // VariantClear does not free what a VT_BYREF variant points at, so the string made for such a
    // variant is freed here, after the query is done with it.
    ~DiagWorld()
    {
        if (bstrByRef)
            SysFreeString(bstrByRef);
    }
    DiagWorld(const DiagWorld &) = delete;
    DiagWorld &operator=(const DiagWorld &) = delete;

    const DiagScript &script;
    CallLog log;
    FakeProvider provider;
    FakeContainer root;
    FakeContainer sysInfo;
    FakeProvider strayProvider;
    FakeContainer strayContainer;
    // Kept for comparing addresses only. The variant owns the string, so after VariantClear this
    // pointer is stale and must not be read through.
    BSTR bstrLetter = NULL; // the string last put in the variant
    BSTR bstrByRef = NULL;  // owned here: a by-reference variant owns nothing
    ULONG ulByRef = 0;

    void FillVariant(const PropScript &prop, VARIANT *pVar)
    {
        if (prop.vt == VT_EMPTY)
            return;
        // Strips the VT_ARRAY and VT_BYREF bits to leave the element type: VT_UI4 | VT_BYREF is
        // 0x4013, and the masked value is 0x0013, VT_UI4.
        const VARTYPE vtBase = prop.vt & VT_TYPEMASK;
        pVar->vt = prop.vt;
        if (prop.vt & VT_ARRAY) {
            pVar->parray = SafeArrayCreateVector(vtBase, 0, 1);
        } else if (prop.vt & VT_BYREF) {
            if (vtBase == VT_BSTR) {
                if (!bstrByRef)
                    bstrByRef = SysAllocString(prop.pwszText ? prop.pwszText : L"");
                pVar->pbstrVal = &bstrByRef;
            } else {
                ulByRef = prop.ulVal;
                pVar->pulVal = &ulByRef;
            }
        } else if (vtBase == VT_BSTR) {
            // Ownership of this string passes to the variant. A null text leaves a null BSTR under
            // VT_BSTR, a different case from L"", which is an allocated string of length 0. A
            // string scripted for the major number passes here too, and bstrLetter is replaced
            // when the letter is read.
            bstrLetter = prop.pwszText ? SysAllocString(prop.pwszText) : NULL;
            pVar->bstrVal = bstrLetter;
        } else {
            // Clears all eight bytes first, so a 64-bit type reads the scripted number without
            // leftovers above it: VT_UI8 with 9 is 9.
            pVar->llVal = 0;
            pVar->ulVal = prop.ulVal;
        }
    }

    std::string NameString(LPCWSTR pwsz) const
    {
        // This test comes before the null test, so a null BSTR from the script is still named
        // "letter", both sides being NULL. LetterNullBstr depends on that, as it expects
        // SysStringLen(letter).
        if (pwsz == bstrLetter)
            return "letter";
        return pwsz ? "other" : "null";
    }
};

// Gives out the child from the root alone; asked of another container, or under FAIL_CHILD, it
// fails. The name is logged but not checked here, so a wrong one shows as a difference in the log.
HRESULT FakeContainer::GetChildContainer(LPCWSTR pwszName, IDxDiagContainer **ppInstance)
{
    refs.Log("GetChildContainer(" + NarrowName(pwszName) + ")");
    // The failing branch still writes a pointer, to an object that carries no reference for the
    // caller. A query that goes by the pointer and not by the result would release it and raise
    // cReleases on the stray.
    if (m_world.script.failAt == FAIL_CHILD || this != &m_world.root) {
        *ppInstance = &m_world.strayContainer;
        return E_INVALIDARG;
    }
    m_world.sysInfo.refs.HandOut();
    *ppInstance = &m_world.sysInfo;
    return S_OK;
}

// Logs first, then picks the script by name, fills the variant and returns the scripted result. It
// reads the type of the incoming variant, so the caller must have run VariantInit on it.
HRESULT FakeContainer::GetProp(LPCWSTR pwszName, VARIANT *pVar)
{
    // The suffix appears when the variant still holds a type from an earlier GetProp. The expected
    // lines have no suffix, so a VariantClear left out between two properties shows here as well
    // as by its own absence.
    refs.Log("GetProp(" + NarrowName(pwszName) + ")" +
             (pVar->vt == VT_EMPTY ? "" : " on a used variant"));
    const std::string strName = NarrowName(pwszName);
    const DiagScript &script = m_world.script;
    const PropScript *pProp = NULL;
    if (this == &m_world.sysInfo && strName == "dwDirectXVersionMajor")
        pProp = &script.major;
    else if (this == &m_world.sysInfo && strName == "dwDirectXVersionMinor")
        pProp = &script.minor;
    else if (this == &m_world.sysInfo && strName == "szDirectXVersionLetter")
        pProp = &script.letter;
    if (!pProp)
        return E_INVALIDARG;
    m_world.FillVariant(*pProp, pVar);
    return pProp->hr;
}

HRESULT FakeProvider::Initialize(DXDIAG_INIT_PARAMS *pParams)
{
    refs.Log("Initialize(" + FormatInt(static_cast<long>(pParams->dwSize)) + ", " +
             FormatInt(static_cast<long>(pParams->dwDxDiagHeaderVersion)) + ", " +
             FormatInt(pParams->bAllowWHQLChecks) + ", " + (pParams->pReserved ? "set" : "null") +
             ")");
    // The provider is already with the query at this point, so InitializeFails expects a
    // Provider.Release and no call to GetRootContainer.
    return m_world.script.failAt == FAIL_INITIALIZE ? E_FAIL : S_OK;
}

HRESULT FakeProvider::GetRootContainer(IDxDiagContainer **ppInstance)
{
    refs.Log("GetRootContainer");
    if (m_world.script.failAt == FAIL_ROOT) {
        *ppInstance = &m_world.strayContainer;
        return E_OUTOFMEMORY;
    }
    m_world.root.refs.HandOut();
    *ppInstance = &m_world.root;
    return S_OK;
}

// The COM layer: scripted where the query decides, the real oleaut32 and
// kernel32 functions where it only converts and frees.
class FakeCom
{
public:
    // Passed to GetDXVerFromDiag as its first argument. There is no base class and no virtual
    // function, so the names and parameters here must fit the calls which that function makes.
    explicit FakeCom(DiagWorld &world) : m_world(world) {}

    HRESULT CoInitialize(LPVOID pReserved)
    {
        Log(std::string("CoInitialize(") + (pReserved ? "set" : "null") + ")");
        return m_world.script.hrCoInit;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pOuter, DWORD dwContext, REFIID riid,
                             LPVOID *ppv)
    {
        Log("CoCreateInstance(" + FormatGuid(rclsid) + ", " + (pOuter ? "outer" : "null") + ", " +
            FormatInt(static_cast<long>(dwContext)) + ", " + FormatGuid(riid) + ")");
        if (m_world.script.failAt == FAIL_CREATE) {
            *ppv = static_cast<IDxDiagProvider *>(&m_world.strayProvider);
            return E_ACCESSDENIED;
        }
        m_world.provider.refs.HandOut();
        *ppv = static_cast<IDxDiagProvider *>(&m_world.provider);
        return S_OK;
    }
    void CoUninitialize() { Log("CoUninitialize"); }
    void VariantInit(VARIANT *pVar)
    {
        Log("VariantInit");
        ::VariantInit(pVar);
    }
    // This has to be the real function: it frees the string or array and puts VT_EMPTY back, the
    // state that GetProp looks for on its next call.
    HRESULT VariantClear(VARIANT *pVar)
    {
        Log("VariantClear");
        return ::VariantClear(pVar);
    }
    // The real function returns 0 for a null BSTR as it does for an empty string, and both rows
    // expect the query to stop there without converting.
    UINT SysStringLen(BSTR bstr)
    {
        Log("SysStringLen(" + m_world.NameString(bstr) + ")");
        return ::SysStringLen(bstr);
    }
    int WideCharToMultiByte(UINT uCodePage, DWORD dwFlags, LPCWCH pszWide, int cchWide,
                            LPSTR pszMulti, int cbMulti, LPCCH pszDefault, LPBOOL pfUsedDefault)
    {
        // Looks at the whole output buffer before it is written. The expected line says "zeroed",
        // so the caller must clear all ten bytes first; a null buffer counts as dirty.
        bool fZeroed = pszMulti != NULL;
        for (int ib = 0; fZeroed && ib < cbMulti; ++ib)
            fZeroed = pszMulti[ib] == 0;
        Log("WideCharToMultiByte(" + FormatInt(static_cast<long>(uCodePage)) + ", " +
            FormatInt(static_cast<long>(dwFlags)) + ", " + m_world.NameString(pszWide) + ", " +
            FormatInt(cchWide) + ", " + FormatInt(cbMulti) + (fZeroed ? " zeroed" : " dirty") +
            ", " + (pszDefault ? "set" : "null") + ", " + (pfUsedDefault ? "set" : "null") + ")");
        return ::WideCharToMultiByte(uCodePage, dwFlags, pszWide, cchWide, pszMulti, cbMulti,
                                     pszDefault, pfUsedDefault);
    }

private:
    DiagWorld &m_world;

    void Log(const std::string &strCall) { m_world.log.push_back(strCall); }
};

const char kCoInit[] = "CoInitialize(null)";
// Built at program start from the identifiers themselves. The 1 is the context argument, equal to
// CLSCTX_INPROC_SERVER. Later lists copy this string, which works because the objects of one
// source file are initialised from top to bottom.
const std::string kCreate = "CoCreateInstance(" + FormatGuid(CLSID_DxDiagProvider) + ", null, 1, " +
                            FormatGuid(IID_IDxDiagProvider) + ")";
// DXDIAG_INIT_PARAMS holds three 32-bit fields and a pointer: 16 bytes on
// x86, 24 on x86-64 with the pointer aligned.
#if defined(_WIN64)
const char kInitialize[] = "Provider.Initialize(24, 111, 0, null)";
#else
const char kInitialize[] = "Provider.Initialize(16, 111, 0, null)";
#endif
const char kGetRoot[] = "Provider.GetRootContainer";
const char kGetChild[] = "Root.GetChildContainer(DxDiag_SystemInfo)";
const char kGetMajor[] = "SysInfo.GetProp(dwDirectXVersionMajor)";
const char kGetMinor[] = "SysInfo.GetProp(dwDirectXVersionMinor)";
const char kGetLetter[] = "SysInfo.GetProp(szDirectXVersionLetter)";
const char kLetterLen[] = "SysStringLen(letter)";
// The -1 makes the terminator part of the conversion, so ten bytes hold nine single-byte
// characters. LetterNineFit uses them exactly; the ten characters of LetterTenTooLong need eleven,
// the conversion fails, and its row expects a blank with S_OK.
const char kConvert[] = "WideCharToMultiByte(0, 0, letter, -1, 10 zeroed, null, null)";

// The KEEP_ values are scripted by no row and are placed in the outputs beforehand, so an output
// left alone can be told from one that was stored. A plain -1 would not do, since
// MajorMaxUnchanged stores it.
const int KEEP_MAJOR = -111111;
const int KEEP_MINOR = -222222;
const char KEEP_LETTER = '#';

const PropScript kMajor9 = {S_OK, VT_UI4, 9, NULL};
const PropScript kMinor0 = {S_OK, VT_UI4, 0, NULL};
const PropScript kLetterC = {S_OK, VT_BSTR, 0, L"c"};

// Holds for a handed-out object when 1 reference less 1 release leaves 0, and for one never
// reached when nothing was counted. The name goes in the message, as the same checks run for three
// objects.
void ExpectRefsBalanced(const FakeRefs &refs, const char *pszName)
{
    EXPECT_EQ(0, refs.cAddRefs) << pszName;
    EXPECT_EQ(refs.fHandedOut ? 1 : 0, refs.cReleases) << pszName << " released exactly once";
    EXPECT_EQ(0, refs.nRefs) << pszName;
}

void ExpectWorldBalanced(const DiagWorld &world)
{
    ExpectRefsBalanced(world.provider.refs, "provider");
    ExpectRefsBalanced(world.root.refs, "root");
    ExpectRefsBalanced(world.sysInfo.refs, "child");
    // The strays are checked on releases alone; an AddRef or another call on one shows in the log,
    // where no expected list names a stray.
    EXPECT_EQ(0, world.strayProvider.refs.cReleases);
    EXPECT_EQ(0, world.strayContainer.refs.cReleases);
}

// -- Lifecycle: each step failing in turn, under each CoInitialize result. --

struct LifecycleCase {
    const char *pszName;
    HRESULT hrCoInit;
    FailAt failAt;
    CallLog calls;
};

CallLog Join(std::initializer_list<CallLog> parts)
{
    CallLog calls;
    for (const CallLog &part : parts)
        calls.insert(calls.end(), part.begin(), part.end());
    return calls;
}

// One VariantInit serves all three properties, with a VariantClear after each GetProp. The length
// and the conversion come before the last clear, because that clear frees the string they read.
const CallLog kReadProps = {"VariantInit", kGetMajor,      "VariantClear",
                            kGetMinor,     "VariantClear", kGetLetter,
                            kLetterLen,    kConvert,       "VariantClear"};
const CallLog kReleaseAll = {"SysInfo.Release", "Root.Release", "Provider.Release"};
// Ends a query only where CoInitialize succeeded, and S_FALSE counts as success, since COM adds to
// its count for that result too. It follows the releases, because the objects must be given back
// before COM is shut down.
const CallLog kUninit = {"CoUninitialize"};
const CallLog kThroughChild = {kCoInit, kCreate, kInitialize, kGetRoot, kGetChild};

// CoInitialize gives this when the thread already runs under another concurrency model. COM is
// usable then, so the rows expect the query to carry on but to leave out CoUninitialize.
const HRESULT kChangedMode = RPC_E_CHANGED_MODE;

// A row's list stops at the failing step, then gives back what was obtained before it: RootFails
// releases the provider but not the root. E_OUTOFMEMORY from CoInitialize is treated like the
// changed mode, and the query is still expected to succeed.
const std::vector<LifecycleCase> kLifecycleCases = {
    {"AllSucceed", S_OK, FAIL_NONE, Join({kThroughChild, kReadProps, kReleaseAll, kUninit})},
    {"AllSucceedComAlreadyInit", S_FALSE, FAIL_NONE,
     Join({kThroughChild, kReadProps, kReleaseAll, kUninit})},
    {"AllSucceedChangedMode", kChangedMode, FAIL_NONE,
     Join({kThroughChild, kReadProps, kReleaseAll})},
    {"AllSucceedCoInitOutOfMemory", E_OUTOFMEMORY, FAIL_NONE,
     Join({kThroughChild, kReadProps, kReleaseAll})},
    {"CreateFails", S_OK, FAIL_CREATE, {kCoInit, kCreate, "CoUninitialize"}},
    {"CreateFailsComAlreadyInit", S_FALSE, FAIL_CREATE, {kCoInit, kCreate, "CoUninitialize"}},
    {"CreateFailsChangedMode", kChangedMode, FAIL_CREATE, {kCoInit, kCreate}},
    {"InitializeFails",
     S_OK,
     FAIL_INITIALIZE,
     {kCoInit, kCreate, kInitialize, "Provider.Release", "CoUninitialize"}},
    {"InitializeFailsChangedMode",
     kChangedMode,
     FAIL_INITIALIZE,
     {kCoInit, kCreate, kInitialize, "Provider.Release"}},
    {"RootFails",
     S_OK,
     FAIL_ROOT,
     {kCoInit, kCreate, kInitialize, kGetRoot, "Provider.Release", "CoUninitialize"}},
    {"RootFailsComAlreadyInit",
     S_FALSE,
     FAIL_ROOT,
     {kCoInit, kCreate, kInitialize, kGetRoot, "Provider.Release", "CoUninitialize"}},
    {"RootFailsChangedMode",
     kChangedMode,
     FAIL_ROOT,
     {kCoInit, kCreate, kInitialize, kGetRoot, "Provider.Release"}},
    {"ChildFails", S_OK, FAIL_CHILD,
     Join({kThroughChild, {"Root.Release", "Provider.Release", "CoUninitialize"}})},
    {"ChildFailsComAlreadyInit", S_FALSE, FAIL_CHILD,
     Join({kThroughChild, {"Root.Release", "Provider.Release", "CoUninitialize"}})},
    {"ChildFailsChangedMode", kChangedMode, FAIL_CHILD,
     Join({kThroughChild, {"Root.Release", "Provider.Release"}})},
};

class DiagLifecycleCase : public testing::TestWithParam<LifecycleCase>
{
};

TEST_P(DiagLifecycleCase, ReleasesWhatItObtainedInReverse)
{
    const LifecycleCase &tc = GetParam();
    const DiagScript script = {tc.hrCoInit, tc.failAt, kMajor9, kMinor0, kLetterC};
    DiagWorld world(script);
    FakeCom com(world);
    int nMajor = KEEP_MAJOR;
    int nMinor = KEEP_MINOR;
    char chLetter = KEEP_LETTER;

    const HRESULT hr = vormelind::GetDXVerFromDiag(com, &nMajor, &nMinor, &chLetter);

    // hrCoInit has no part in the expected result: even RPC_E_CHANGED_MODE ends in S_OK when the
    // steps after it succeed.
    const bool fAnswered = tc.failAt == FAIL_NONE;
    // The fakes fail with different codes, E_ACCESSDENIED, E_OUTOFMEMORY and E_INVALIDARG among
    // them, and the query has to turn each into E_FAIL.
    EXPECT_EQ(FormatHex(static_cast<unsigned long>(fAnswered ? S_OK : E_FAIL)),
              FormatHex(static_cast<unsigned long>(hr)));
    EXPECT_EQ(tc.calls, world.log);
    ExpectWorldBalanced(world);
    EXPECT_EQ(fAnswered ? 9 : KEEP_MAJOR, nMajor);
    EXPECT_EQ(fAnswered ? 0 : KEEP_MINOR, nMinor);
    EXPECT_EQ(fAnswered ? 'c' : KEEP_LETTER, chLetter);
}

INSTANTIATE_TEST_SUITE_P(Table, DiagLifecycleCase, testing::ValuesIn(kLifecycleCases), CaseName());

// -- Properties: types, values, letter strings and null outputs. --

// The letter's calls after its GetProp, before the variant is cleared.
enum LetterCalls { LETTER_NONE, LETTER_LEN, LETTER_CONVERT };

enum NullMask { NULL_NONE = 0, NULL_MAJOR = 1, NULL_MINOR = 2, NULL_LETTER = 4, NULL_ALL = 7 };

// Describes a query in which COM works throughout and only the properties vary. The three are
// judged separately: in MajorGetPropFails the minor number and the letter are still stored, while
// the refused major number alone turns the result into E_FAIL.
struct PropCase {
    const char *pszName;
    PropScript major;
    PropScript minor;
    PropScript letter;
    HRESULT hrExpected;
    // What the caller's variable holds afterwards, with a KEEP_ value where it must stay
    // untouched. The unsigned property is stored bit for bit: 0xFFFFFFFF becomes -1.
    int nMajor;
    int nMinor;
    char chLetter;
    // How far the letter gets: LETTER_NONE when its GetProp fails or its type is refused,
    // LETTER_LEN when the string has length 0, and LETTER_CONVERT otherwise, a string that is too
    // long included.
    LetterCalls letterCalls;
    // Outputs passed as null, as NullMask bits. A refused property still counts against the result
    // then: NullAllMajorRefused expects E_FAIL although there is nowhere to store anything.
    int nullMask;
};

// Builds the log a row should leave. The opening, the three GetProp calls and the releases are the
// same for each row, refused properties included; the row only decides what stands between the
// letter's GetProp and its VariantClear.
CallLog GetExpectedPropCalls(const PropCase &tc)
{
    CallLog calls =
        Join({kThroughChild,
              {"VariantInit", kGetMajor, "VariantClear", kGetMinor, "VariantClear", kGetLetter}});
    // The comparisons rely on the order of the enumerators: LETTER_CONVERT is the highest and
    // passes both tests, so it adds the length and then the conversion.
    if (tc.letterCalls >= LETTER_LEN)
        calls.push_back(kLetterLen);
    if (tc.letterCalls >= LETTER_CONVERT)
        calls.push_back(kConvert);
    return Join({calls, {"VariantClear"}, kReleaseAll, kUninit});
}

const HRESULT kPropFails = E_FAIL;
const ULONG kUI4Letter = 'c';

// clang-format off
const PropCase kPropCases[] = {
    // name                      major                                   minor                                letter                                       hr      major       minor       letter       letter calls    null
    {"Standard",                 kMajor9,                                kMinor0,                             kLetterC,                                    S_OK,   9,          0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"PropsReturnSFalse",        {S_FALSE, VT_UI4, 9, NULL},             {S_FALSE, VT_UI4, 0, NULL},          {S_FALSE, VT_BSTR, 0, L"c"},                 S_OK,   9,          0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorMaxUnchanged",        {S_OK, VT_UI4, 0xFFFFFFFF, NULL},       {S_OK, VT_UI4, 300, NULL},           kLetterC,                                    S_OK,   -1,         300,        'c',         LETTER_CONVERT, NULL_NONE},
    // Each GetProp failing, with and without a value in the variant.
    {"MajorGetPropFails",        {kPropFails, VT_EMPTY, 0, NULL},        kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorGetPropFailsValued",  {kPropFails, VT_UI4, 7, NULL},          kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MinorGetPropFails",        kMajor9,                                {kPropFails, VT_EMPTY, 0, NULL},     kLetterC,                                    E_FAIL, 9,          KEEP_MINOR, 'c',         LETTER_CONVERT, NULL_NONE},
    {"MinorGetPropFailsValued",  kMajor9,                                {kPropFails, VT_UI4, 7, NULL},       kLetterC,                                    E_FAIL, 9,          KEEP_MINOR, 'c',         LETTER_CONVERT, NULL_NONE},
    {"LetterGetPropFails",       kMajor9,                                kMinor0,                             {kPropFails, VT_EMPTY, 0, NULL},             E_FAIL, 9,          0,          KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    {"LetterGetPropFailsValued", kMajor9,                                kMinor0,                             {kPropFails, VT_BSTR, 0, L"x"},              E_FAIL, 9,          0,          KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    {"AllGetPropsFail",          {kPropFails, VT_EMPTY, 0, NULL},        {kPropFails, VT_EMPTY, 0, NULL},     {kPropFails, VT_EMPTY, 0, NULL},             E_FAIL, KEEP_MAJOR, KEEP_MINOR, KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    // Number types: only a plain VT_UI4.
    {"MajorI4",                  {S_OK, VT_I4, 9, NULL},                 kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorUI4ByRef",            {S_OK, VT_UI4 | VT_BYREF, 9, NULL},     kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorUI4Array",            {S_OK, VT_UI4 | VT_ARRAY, 9, NULL},     kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorUI2",                 {S_OK, VT_UI2, 9, NULL},                kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorUINT",                {S_OK, VT_UINT, 9, NULL},               kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorUI8",                 {S_OK, VT_UI8, 9, NULL},                kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorBstr",                {S_OK, VT_BSTR, 0, L"9"},               kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MajorEmpty",               {S_OK, VT_EMPTY, 0, NULL},              kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"MinorI4",                  kMajor9,                                {S_OK, VT_I4, 0, NULL},              kLetterC,                                    E_FAIL, 9,          KEEP_MINOR, 'c',         LETTER_CONVERT, NULL_NONE},
    {"MinorUI4ByRef",            kMajor9,                                {S_OK, VT_UI4 | VT_BYREF, 0, NULL},  kLetterC,                                    E_FAIL, 9,          KEEP_MINOR, 'c',         LETTER_CONVERT, NULL_NONE},
    // Letter types: only a plain VT_BSTR.
    {"LetterUI4",                kMajor9,                                kMinor0,                             {S_OK, VT_UI4, kUI4Letter, NULL},            E_FAIL, 9,          0,          KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    {"LetterBstrByRef",          kMajor9,                                kMinor0,                             {S_OK, VT_BSTR | VT_BYREF, 0, L"c"},         E_FAIL, 9,          0,          KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    {"LetterBstrArray",          kMajor9,                                kMinor0,                             {S_OK, VT_BSTR | VT_ARRAY, 0, L"c"},         E_FAIL, 9,          0,          KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    {"LetterEmptyVariant",       kMajor9,                                kMinor0,                             {S_OK, VT_EMPTY, 0, NULL},                   E_FAIL, 9,          0,          KEEP_LETTER, LETTER_NONE,    NULL_NONE},
    // Letter strings.
    {"LetterNullBstr",           kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, NULL},                    E_FAIL, 9,          0,          KEEP_LETTER, LETTER_LEN,     NULL_NONE},
    {"LetterEmptyString",        kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L""},                     E_FAIL, 9,          0,          KEEP_LETTER, LETTER_LEN,     NULL_NONE},
    {"LetterBlank",              kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L" "},                    S_OK,   9,          0,          ' ',         LETTER_CONVERT, NULL_NONE},
    {"LetterUpperCase",          kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L"C"},                    S_OK,   9,          0,          'C',         LETTER_CONVERT, NULL_NONE},
    {"LetterSeveral",            kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L"cde"},                  S_OK,   9,          0,          'c',         LETTER_CONVERT, NULL_NONE},
    {"LetterNineFit",            kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L"Xbcdefghi"},            S_OK,   9,          0,          'X',         LETTER_CONVERT, NULL_NONE},
    {"LetterTenTooLong",         kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L"abcdefghij"},           S_OK,   9,          0,          ' ',         LETTER_CONVERT, NULL_NONE},
    {"LetterFarTooLong",         kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L"zyxwvutsrqponmlkjihg"}, S_OK,   9,          0,          ' ',         LETTER_CONVERT, NULL_NONE},
    // Null outputs: still asked, still counted as read.
    {"NullMajor",                kMajor9,                                kMinor0,                             kLetterC,                                    S_OK,   KEEP_MAJOR, 0,          'c',         LETTER_CONVERT, NULL_MAJOR},
    {"NullMinor",                kMajor9,                                kMinor0,                             kLetterC,                                    S_OK,   9,          KEEP_MINOR, 'c',         LETTER_CONVERT, NULL_MINOR},
    {"NullLetter",               kMajor9,                                kMinor0,                             kLetterC,                                    S_OK,   9,          0,          KEEP_LETTER, LETTER_CONVERT, NULL_LETTER},
    {"NullAll",                  kMajor9,                                kMinor0,                             kLetterC,                                    S_OK,   KEEP_MAJOR, KEEP_MINOR, KEEP_LETTER, LETTER_CONVERT, NULL_ALL},
    {"NullAllMajorRefused",      {S_OK, VT_I4, 9, NULL},                 kMinor0,                             kLetterC,                                    E_FAIL, KEEP_MAJOR, KEEP_MINOR, KEEP_LETTER, LETTER_CONVERT, NULL_ALL},
    {"NullAllLetterEmpty",       kMajor9,                                kMinor0,                             {S_OK, VT_BSTR, 0, L""},                     E_FAIL, KEEP_MAJOR, KEEP_MINOR, KEEP_LETTER, LETTER_LEN,     NULL_ALL},
};
// clang-format on

class DiagPropCase : public testing::TestWithParam<PropCase>
{
};

TEST_P(DiagPropCase, StoresWhatWasAccepted)
{
    const PropCase &tc = GetParam();
    const DiagScript script = {S_OK, FAIL_NONE, tc.major, tc.minor, tc.letter};
    DiagWorld world(script);
    FakeCom com(world);
    int nMajor = KEEP_MAJOR;
    int nMinor = KEEP_MINOR;
    char chLetter = KEEP_LETTER;

    // A local whose address is withheld keeps its KEEP_ value, and the row expects just that, so
    // the checks below need no special case for null outputs.
    const HRESULT hr = vormelind::GetDXVerFromDiag(com, tc.nullMask & NULL_MAJOR ? NULL : &nMajor,
                                                   tc.nullMask & NULL_MINOR ? NULL : &nMinor,
                                                   tc.nullMask & NULL_LETTER ? NULL : &chLetter);

    EXPECT_EQ(FormatHex(static_cast<unsigned long>(tc.hrExpected)),
              FormatHex(static_cast<unsigned long>(hr)));
    EXPECT_EQ(GetExpectedPropCalls(tc), world.log);
    ExpectWorldBalanced(world);
    EXPECT_EQ(tc.nMajor, nMajor);
    EXPECT_EQ(tc.nMinor, nMinor);
    EXPECT_EQ(tc.chLetter, chLetter);
}

INSTANTIATE_TEST_SUITE_P(Table, DiagPropCase, testing::ValuesIn(kPropCases), CaseName());

} // namespace
