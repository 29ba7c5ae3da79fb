// GetOSVer and GetSPVer against a scripted persona of the platform that logs
// every call, so each row proves both the code and the calls that led to it.
#include "os_codes_table.h"
#include "osver_logic.h"
#include "osver_win32.h"
#include "unit_support.h"

namespace
{

using vormelind_test::CallLog;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::FormatHex;
using vormelind_test::FormatInt;
using vormelind_test::OsConstant;
using vormelind_test::OsUnknownVersion;

// What GetOSVer should ask of GetSystemMetrics, if anything.
enum Metric { ASK_NONE, ASK_SERVERR2, ASK_MEDIACENTER };

// Words for the columns of the two tables below. The values are written out as plain numbers, so a
// row states what the platform reports without leaning on the header's own constants.
const BOOL ACCEPT = TRUE;
const BOOL REFUSE = FALSE;
const DWORD NT = 2;
const DWORD WIN9X = 1;
const DWORD WIN32S = 0;
const BYTE WS = 1;
const BYTE DC = 2;
const BYTE SRV = 3;
const bool NATIVE = true;
const bool NO_NATIVE = false;
// Values for SYSTEM_INFO::wProcessorArchitecture. Two columns carry them because a 32-bit process
// on 64-bit Windows can be told X86 by GetSystemInfo while GetNativeSystemInfo tells it X64.
const WORD X86 = 0;
const WORD X64 = 9;
const WORD IA64 = 6;
// One bit of the suite mask, so rows probe it as a bit and not as a whole value: 0x0300 holds it
// beside another bit and still means Home, while 0xFDFF is 0xFFFF without it and means Pro.
const WORD PERSONAL = 0x0200;

// One scripted machine together with the answer and the metric query it should lead to. Rows fill
// this by position, so a field that is added or moved must be matched in the rows of kPersonas and
// in the two personas built inside tests further down.
struct OsPersona {
    const char *pszName;
    BOOL fExtendedOk; // the request with size 156
    BOOL fShortOk;    // the request with size 148
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwPlatformId;
    WORD wSuiteMask;   // only written by a request with size 156
    BYTE bProductType; // likewise
    // When false, GetProcAddress hands back NULL and wSystemArch is the architecture that counts.
    // XpNoNativeSystemX86 sets wNativeArch to X64 on purpose, to show that the unused column has
    // no effect.
    bool fHasNative;   // whether GetNativeSystemInfo exists
    WORD wNativeArch;
    WORD wSystemArch; // what GetSystemInfo reports
    // Not zero means yes: the rows with 2 and -1 expect the same 0x20030002 as the row with 1.
    int nServerR2;
    // Only exactly 1 means yes here, unlike nServerR2: the rows with 2 and -1 expect the plain
    // Home or Pro code.
    int nMediaCenter;
    // The value 0 means that the version is not recognised or that both requests failed.
    DWORD dwExpected;
    // A persona leads to one metric query at most, which is why a single value is enough.
    Metric metric;
};

// Made-up addresses that the fake hands out and later compares for identity. Nothing may be read
// or called through them. The step through UINT_PTR gives the number the width of a pointer before
// the cast.
HMODULE const hFakeKernel = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x7B800000));
FARPROC const pfnFakeNative = reinterpret_cast<FARPROC>(static_cast<UINT_PTR>(0x7B812340));

// Stands in for the object through which GetOSVer and GetSPVer reach the platform. It has no base
// class, so the names and signatures of its public methods must fit the calls the logic makes. The
// log and the record list only grow, so each test run needs a fresh object.
class FakeOs
{
public:
    // A refused extended request that still filled the record: the short
    // request then runs on top of it, so only the edition step's own test of
    // the first request keeps XP from being named.
    FakeOs(const OsPersona &persona, bool fExtendedLeftovers = false)
        : m_persona(persona), m_fExtendedLeftovers(fExtendedLeftovers)
    {
    }

    // Compared as text with the list from GetExpectedCalls, so the wording of an entry must change
    // in both places at once.
    CallLog log;
    // The addresses passed in, one for each request. The records belong to the caller and may be
    // gone once it returns, so a test may compare these pointers but not read through them.
    std::vector<const OSVERSIONINFOEXA *> records;
    // Starts as false, so a run that makes no version request at all fails the check on it too.
    bool fFirstRecordClear = false;
    // Lies outside the persona because only the GetSPVer cases vary it. Set it before the call
    // under test, since it is copied into the record while that call runs.
    WORD wServicePackMajor = 0;

    // Picks the reply by the size the caller put in the record: 156 follows fExtendedOk, 148
    // follows fShortOk. The larger type serves for both, because the short request reuses the same
    // memory with a smaller size.
    BOOL GetVersionExA(OSVERSIONINFOEXA *pInfo)
    {
        const DWORD cbInfo = pInfo->dwOSVersionInfoSize;
        log.push_back("GetVersionExA(" + FormatInt(static_cast<long>(cbInfo)) + ")");
        // Must run before the record is filled below, or the fake would find its own data. Only
        // the first request is looked at, since the second may rightly meet what the first one
        // left.
        if (records.empty())
            fFirstRecordClear = IsClearBehindSize(*pInfo);
        records.push_back(pInfo);

        // A size that matches neither structure stays refused, and the log entry shows the number
        // that was passed.
        BOOL fOk = FALSE;
        if (cbInfo == sizeof(OSVERSIONINFOEXA))
            fOk = m_persona.fExtendedOk;
        else if (cbInfo == sizeof(OSVERSIONINFOA))
            fOk = m_persona.fShortOk;
        // An ordinary refusal leaves the record untouched. With leftovers on, a refused request of
        // size 156 is filled as well, yet the caller is still told FALSE.
        if (fOk || (cbInfo == sizeof(OSVERSIONINFOEXA) && m_fExtendedLeftovers))
            FillRecord(pInfo, cbInfo);
        return fOk;
    }

    HMODULE GetModuleHandleA(LPCSTR pszName)
    {
        // The name is not checked here: a wrong one still gets the handle but puts a different
        // entry in the log. It must not be null, since it is appended to a string.
        log.push_back(std::string("GetModuleHandleA(") + pszName + ")");
        return hFakeKernel;
    }

    FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName)
    {
        // The handle is reduced to a word so that the log shows whether the one from
        // GetModuleHandleA was passed on.
        log.push_back(std::string("GetProcAddress(") +
                      (hModule == hFakeKernel ? "kernel32" : "other") + ", " + pszName + ")");
        // The answer does not depend on the name asked for, so a misspelt function shows up only
        // in the log.
        return m_persona.fHasNative ? pfnFakeNative : NULL;
    }

    // The call through the looked-up pointer is a method of its own because the fake address leads
    // to no code. A pointer other than the one handed out is logged as "other", an entry that no
    // expected list holds.
    void CallGetNativeSystemInfo(FARPROC pfn, SYSTEM_INFO *pInfo)
    {
        log.push_back(pfn == pfnFakeNative ? "GetNativeSystemInfo" : "GetNativeSystemInfo(other)");
        pInfo->wProcessorArchitecture = m_persona.wNativeArch;
        pInfo->dwNumberOfProcessors = 4;
    }

    void GetSystemInfo(SYSTEM_INFO *pInfo)
    {
        log.push_back("GetSystemInfo");
        // Shows up in a result only where the native call is missing: Workstation52NoNativeX64
        // reports X64 here and X86 in the native column, and expects the 64-bit code 0x20010064.
        pInfo->wProcessorArchitecture = m_persona.wSystemArch;
        pInfo->dwNumberOfProcessors = 4;
    }

    int GetSystemMetrics(int nIndex)
    {
        if (nIndex == SM_SERVERR2) {
            log.push_back("GetSystemMetrics(SM_SERVERR2)");
            return m_persona.nServerR2;
        }
        if (nIndex == SM_MEDIACENTER) {
            log.push_back("GetSystemMetrics(SM_MEDIACENTER)");
            return m_persona.nMediaCenter;
        }
        // An index no persona expects is logged by its number and answered with 0, so a stray
        // query fails the comparison of calls and does not stop the run.
        log.push_back("GetSystemMetrics(" + FormatInt(nIndex) + ")");
        return 0;
    }

private:
    // Held by reference, so the persona must outlive this object. Tests pass the test parameter or
    // a local declared earlier; a temporary would leave it dangling.
    const OsPersona &m_persona;
    const bool m_fExtendedLeftovers;

    static bool IsClearBehindSize(const OSVERSIONINFOEXA &info)
    {
        // Goes byte by byte, so the service pack text and the trailing fields count as well. It
        // starts behind the size, which the caller has to set beforehand: offsets 4 to 155 of the
        // 156 bytes.
        const BYTE *pb = reinterpret_cast<const BYTE *>(&info);
        for (size_t ib = sizeof(info.dwOSVersionInfoSize); ib < sizeof(info); ++ib) {
            if (pb[ib] != 0)
                return false;
        }
        return true;
    }

    // Like the platform: the record is filled only up to the size given.
    void FillRecord(OSVERSIONINFOEXA *pInfo, DWORD cbInfo) const
    {
        pInfo->dwMajorVersion = m_persona.dwMajor;
        pInfo->dwMinorVersion = m_persona.dwMinor;
        // The same build number for each persona, from NT 3.51 to 10.0, so an expected code cannot
        // rest on it.
        pInfo->dwBuildNumber = 2600;
        pInfo->dwPlatformId = m_persona.dwPlatformId;
        // The 9 here is no expected result of a GetSPVer case, so a service pack number taken from
        // this text and not from the numeric field would be noticed.
        strcpy(pInfo->szCSDVersion, "Service Pack 9");
        if (cbInfo < sizeof(OSVERSIONINFOEXA))
            return;
        // From here on the fields lie beyond the 148 bytes of the short record. After a short
        // request they keep what was there before: zeros from the clearing, or the leftovers of a
        // refused extended request. The minor number 1 is no expected result either, so mixing up
        // the two service pack fields would show.
        pInfo->wServicePackMajor = wServicePackMajor;
        pInfo->wServicePackMinor = 1;
        pInfo->wSuiteMask = m_persona.wSuiteMask;
        pInfo->wProductType = m_persona.bProductType;
    }
};

// The calls the algorithm makes for a persona, in order.
CallLog GetExpectedCalls(const OsPersona &persona)
{
    // Built from the persona alone. XpPro, for instance, gives five entries: the request of size
    // 156, the module, the function lookup, GetNativeSystemInfo and the SM_MEDIACENTER query.
    // ShortOnly52 gives six, with the request of size 148 in second place and SM_SERVERR2 at the
    // end.
    CallLog calls = {"GetVersionExA(156)"};
    // The short request appears only after a refusal, and a second refusal ends the list, so
    // BothRequestsFail has just these two entries.
    if (!persona.fExtendedOk) {
        calls.push_back("GetVersionExA(148)");
        if (!persona.fShortOk)
            return calls;
    }
    // The lookup is expected even where the function does not exist; its outcome only decides
    // which of the two architecture calls comes next.
    calls.push_back("GetModuleHandleA(kernel32.dll)");
    calls.push_back("GetProcAddress(kernel32, GetNativeSystemInfo)");
    calls.push_back(persona.fHasNative ? "GetNativeSystemInfo" : "GetSystemInfo");
    // ASK_NONE adds nothing, so a metric query that is made needlessly fails the test as surely as
    // a missing one.
    if (persona.metric == ASK_SERVERR2)
        calls.push_back("GetSystemMetrics(SM_SERVERR2)");
    else if (persona.metric == ASK_MEDIACENTER)
        calls.push_back("GetSystemMetrics(SM_MEDIACENTER)");
    return calls;
}

// clang-format off
const OsPersona kPersonas[] = {
    // name                      156     148     maj min plat   suite     type  native     nat   sys  R2 MC  code        metric
    // Both requests refused: nothing follows.
    {"BothRequestsFail",         REFUSE, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    // Only the short request: product type and suite mask stay 0 whatever the
    // persona would report through the extended record.
    {"ShortOnly51",              REFUSE, ACCEPT,  5, 1, NT,    PERSONAL, WS,  NATIVE,    X86,  X86,  0, 1, 0x00000000, ASK_NONE},
    {"ShortOnly60",              REFUSE, ACCEPT,  6, 0, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20060001, ASK_NONE},
    {"ShortOnly61",              REFUSE, ACCEPT,  6, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"ShortOnly62X64",           REFUSE, ACCEPT,  6, 2, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"ShortOnly52",              REFUSE, ACCEPT,  5, 2, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x20030000, ASK_SERVERR2},
    {"ShortOnly52R2",            REFUSE, ACCEPT,  5, 2, NT,    0,        SRV, NATIVE,    X86,  X86,  1, 0, 0x20030002, ASK_SERVERR2},
    {"ShortOnly50",              REFUSE, ACCEPT,  5, 0, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20000000, ASK_NONE},
    {"ShortOnlyNT40",            REFUSE, ACCEPT,  4, 0, NT,    0,        WS,  NO_NATIVE, X86,  X86,  0, 0, 0x19930000, ASK_NONE},
    {"ShortOnly63",              REFUSE, ACCEPT,  6, 3, NT,    0,        WS,  NATIVE,    X86,  X86,  1, 1, 0x00000000, ASK_NONE},
    {"ShortOnlyWin95",           REFUSE, ACCEPT,  4, 0, WIN9X, 0,        0,   NO_NATIVE, X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    // Not NT: the processor architecture is still read, and no metric is asked.
    {"Win98",                    ACCEPT, REFUSE,  4, 10, WIN9X, 0,       0,   NO_NATIVE, X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"WinMe",                    ACCEPT, REFUSE,  4, 90, WIN9X, 0,       0,   NO_NATIVE, X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"Platform1As51Workstation", ACCEPT, REFUSE,  5, 1, WIN9X, 0,        WS,  NATIVE,    X86,  X86,  0, 1, 0x00000000, ASK_NONE},
    {"Platform1As52",            ACCEPT, REFUSE,  5, 2, WIN9X, 0,        SRV, NATIVE,    X86,  X86,  1, 0, 0x00000000, ASK_NONE},
    {"Platform1As61Workstation", ACCEPT, REFUSE,  6, 1, WIN9X, 0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"Platform0Win32s",          ACCEPT, REFUSE,  3, 10, WIN32S, 0,      0,   NO_NATIVE, X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    // NT 4.0 and earlier, whatever the minor version.
    {"NT351",                    ACCEPT, REFUSE,  3, 51, NT,   0,        WS,  NO_NATIVE, X86,  X86,  0, 0, 0x19930000, ASK_NONE},
    {"NT40",                     ACCEPT, REFUSE,  4, 0, NT,    0,        WS,  NO_NATIVE, X86,  X86,  0, 0, 0x19930000, ASK_NONE},
    {"NT40Server",               ACCEPT, REFUSE,  4, 0, NT,    0,        SRV, NO_NATIVE, X86,  X86,  1, 1, 0x19930000, ASK_NONE},
    {"NT4Minor90",               ACCEPT, REFUSE,  4, 90, NT,   0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x19930000, ASK_NONE},
    {"NT0",                      ACCEPT, REFUSE,  0, 0, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x19930000, ASK_NONE},
    // Windows 2000.
    {"Win2000",                  ACCEPT, REFUSE,  5, 0, NT,    0,        WS,  NO_NATIVE, X86,  X86,  0, 0, 0x20000000, ASK_NONE},
    {"Win2000Server",            ACCEPT, REFUSE,  5, 0, NT,    0,        SRV, NO_NATIVE, X86,  X86,  1, 1, 0x20000000, ASK_NONE},
    // Windows XP: the edition step.
    {"XpPro",                    ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20010001, ASK_MEDIACENTER},
    {"XpHome",                   ACCEPT, REFUSE,  5, 1, NT,    PERSONAL, WS,  NATIVE,    X86,  X86,  0, 0, 0x20010000, ASK_MEDIACENTER},
    {"XpHomeWithOtherSuites",    ACCEPT, REFUSE,  5, 1, NT,    0x0300,   WS,  NATIVE,    X86,  X86,  0, 0, 0x20010000, ASK_MEDIACENTER},
    {"XpProAllButPersonal",      ACCEPT, REFUSE,  5, 1, NT,    0xFDFF,   WS,  NATIVE,    X86,  X86,  0, 0, 0x20010001, ASK_MEDIACENTER},
    {"XpMce",                    ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 1, 0x20010010, ASK_MEDIACENTER},
    {"XpMcePersonal",            ACCEPT, REFUSE,  5, 1, NT,    PERSONAL, WS,  NATIVE,    X86,  X86,  0, 1, 0x20010010, ASK_MEDIACENTER},
    {"XpMediaCenter2Home",       ACCEPT, REFUSE,  5, 1, NT,    PERSONAL, WS,  NATIVE,    X86,  X86,  0, 2, 0x20010000, ASK_MEDIACENTER},
    {"XpMediaCenter2Pro",        ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 2, 0x20010001, ASK_MEDIACENTER},
    {"XpMediaCenterMinus1Pro",   ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, -1, 0x20010001, ASK_MEDIACENTER},
    {"XpServerR2Ignored",        ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  1, 0, 0x20010001, ASK_MEDIACENTER},
    {"XpIA64",                   ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    IA64, X86,  0, 0, 0x20010001, ASK_MEDIACENTER},
    {"XpOnX64",                  ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 1, 0x00000000, ASK_NONE},
    {"XpServerType",             ACCEPT, REFUSE,  5, 1, NT,    0,        SRV, NATIVE,    X86,  X86,  0, 1, 0x00000000, ASK_NONE},
    {"XpDomainControllerType",   ACCEPT, REFUSE,  5, 1, NT,    PERSONAL, DC,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"XpProductType0",           ACCEPT, REFUSE,  5, 1, NT,    0,        0,   NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"XpNoNativeSystemX86",      ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NO_NATIVE, X64,  X86,  0, 0, 0x20010001, ASK_MEDIACENTER},
    {"XpNoNativeSystemX64",      ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NO_NATIVE, X86,  X64,  0, 0, 0x00000000, ASK_NONE},
    {"XpNativeX64OverSystemX86", ACCEPT, REFUSE,  5, 1, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x00000000, ASK_NONE},
    // NT 5.2: SM_SERVERR2 is asked on every path, and decides first.
    {"Server2003",               ACCEPT, REFUSE,  5, 2, NT,    0,        SRV, NATIVE,    X86,  X86,  0, 1, 0x20030000, ASK_SERVERR2},
    {"Server2003R2",             ACCEPT, REFUSE,  5, 2, NT,    0,        SRV, NATIVE,    X86,  X86,  1, 0, 0x20030002, ASK_SERVERR2},
    {"Server2003R2Metric2",      ACCEPT, REFUSE,  5, 2, NT,    0,        SRV, NATIVE,    X86,  X86,  2, 0, 0x20030002, ASK_SERVERR2},
    {"Server2003R2MetricMinus1", ACCEPT, REFUSE,  5, 2, NT,    0,        DC,  NATIVE,    X86,  X86, -1, 0, 0x20030002, ASK_SERVERR2},
    {"Server2003X64",            ACCEPT, REFUSE,  5, 2, NT,    0,        SRV, NATIVE,    X64,  X86,  0, 0, 0x20030000, ASK_SERVERR2},
    {"XpX64",                    ACCEPT, REFUSE,  5, 2, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x20010064, ASK_SERVERR2},
    {"XpX64Personal",            ACCEPT, REFUSE,  5, 2, NT,    PERSONAL, WS,  NATIVE,    X64,  X86,  0, 1, 0x20010064, ASK_SERVERR2},
    {"XpX64WithServerR2",        ACCEPT, REFUSE,  5, 2, NT,    0,        WS,  NATIVE,    X64,  X86,  1, 0, 0x20030002, ASK_SERVERR2},
    {"Workstation52X86",         ACCEPT, REFUSE,  5, 2, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20030000, ASK_SERVERR2},
    {"Workstation52IA64",        ACCEPT, REFUSE,  5, 2, NT,    0,        WS,  NATIVE,    IA64, X86,  0, 0, 0x20030000, ASK_SERVERR2},
    {"Workstation52NoNativeX86", ACCEPT, REFUSE,  5, 2, NT,    0,        WS,  NO_NATIVE, X64,  X86,  0, 0, 0x20030000, ASK_SERVERR2},
    {"Workstation52NoNativeX64", ACCEPT, REFUSE,  5, 2, NT,    0,        WS,  NO_NATIVE, X86,  X64,  0, 0, 0x20010064, ASK_SERVERR2},
    // NT 5.x beyond 5.2.
    {"NT53Workstation",          ACCEPT, REFUSE,  5, 3, NT,    PERSONAL, WS,  NATIVE,    X86,  X86,  1, 1, 0x00000000, ASK_NONE},
    {"NT53X64",                  ACCEPT, REFUSE,  5, 3, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"NT53Server",               ACCEPT, REFUSE,  5, 3, NT,    0,        SRV, NATIVE,    X86,  X86,  1, 0, 0x00000000, ASK_NONE},
    {"NT5MinorMax",              ACCEPT, REFUSE,  5, 0xFFFFFFFF, NT, 0,  WS,  NATIVE,    X86,  X86,  1, 1, 0x00000000, ASK_NONE},
    // NT 6.0.
    {"Vista",                    ACCEPT, REFUSE,  6, 0, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20070001, ASK_NONE},
    {"VistaX64",                 ACCEPT, REFUSE,  6, 0, NT,    PERSONAL, WS,  NATIVE,    X64,  X86,  1, 1, 0x20070002, ASK_NONE},
    {"VistaIA64",                ACCEPT, REFUSE,  6, 0, NT,    0,        WS,  NATIVE,    IA64, X86,  0, 0, 0x20070001, ASK_NONE},
    {"VistaNoNativeSystemX64",   ACCEPT, REFUSE,  6, 0, NT,    0,        WS,  NO_NATIVE, X86,  X64,  0, 0, 0x20070002, ASK_NONE},
    {"Server2008",               ACCEPT, REFUSE,  6, 0, NT,    0,        SRV, NATIVE,    X86,  X86,  1, 0, 0x20060001, ASK_NONE},
    {"Server2008X64",            ACCEPT, REFUSE,  6, 0, NT,    0,        SRV, NATIVE,    X64,  X86,  0, 0, 0x20060001, ASK_NONE},
    {"Server2008DomainCtrl",     ACCEPT, REFUSE,  6, 0, NT,    0,        DC,  NATIVE,    X86,  X86,  0, 0, 0x20060001, ASK_NONE},
    // NT 6.1.
    {"Win7",                     ACCEPT, REFUSE,  6, 1, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20090001, ASK_NONE},
    {"Win7X64",                  ACCEPT, REFUSE,  6, 1, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x20090002, ASK_NONE},
    {"Win7IA64",                 ACCEPT, REFUSE,  6, 1, NT,    0,        WS,  NATIVE,    IA64, X86,  0, 0, 0x20090001, ASK_NONE},
    {"Win7NoNativeSystemX86",    ACCEPT, REFUSE,  6, 1, NT,    0,        WS,  NO_NATIVE, X64,  X86,  0, 0, 0x20090001, ASK_NONE},
    {"Server2008R2",             ACCEPT, REFUSE,  6, 1, NT,    0,        SRV, NATIVE,    X64,  X86,  1, 1, 0x00000000, ASK_NONE},
    // NT 6.2.
    {"Win8",                     ACCEPT, REFUSE,  6, 2, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x20120001, ASK_NONE},
    {"Win8X64",                  ACCEPT, REFUSE,  6, 2, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x20120002, ASK_NONE},
    {"Win8IA64",                 ACCEPT, REFUSE,  6, 2, NT,    0,        WS,  NATIVE,    IA64, X86,  0, 0, 0x20120001, ASK_NONE},
    {"Server2012",               ACCEPT, REFUSE,  6, 2, NT,    0,        SRV, NATIVE,    X64,  X86,  0, 0, 0x00000000, ASK_NONE},
    // Beyond the table: 6.3, 10.0, 7.x and the highest major.
    {"NT63Workstation",          ACCEPT, REFUSE,  6, 3, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"NT63X64",                  ACCEPT, REFUSE,  6, 3, NT,    PERSONAL, WS,  NATIVE,    X64,  X86,  1, 1, 0x00000000, ASK_NONE},
    {"NT63Server",               ACCEPT, REFUSE,  6, 3, NT,    0,        SRV, NATIVE,    X64,  X86,  1, 0, 0x00000000, ASK_NONE},
    {"NT6MinorMax",              ACCEPT, REFUSE,  6, 0xFFFFFFFF, NT, 0,  WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"NT100Workstation",         ACCEPT, REFUSE, 10, 0, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 1, 0x00000000, ASK_NONE},
    {"NT100X86",                 ACCEPT, REFUSE, 10, 0, NT,    PERSONAL, WS,  NATIVE,    X86,  X86,  1, 0, 0x00000000, ASK_NONE},
    {"NT100Server",              ACCEPT, REFUSE, 10, 0, NT,    0,        SRV, NATIVE,    X64,  X86,  1, 1, 0x00000000, ASK_NONE},
    {"NT70Workstation",          ACCEPT, REFUSE,  7, 0, NT,    0,        WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"NT71Workstation",          ACCEPT, REFUSE,  7, 1, NT,    0,        WS,  NATIVE,    X64,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"NT72Server",               ACCEPT, REFUSE,  7, 2, NT,    0,        SRV, NATIVE,    X86,  X86,  1, 0, 0x00000000, ASK_NONE},
    // Compared as unsigned: the highest major is no NT 4.0.
    {"MajorMax",                 ACCEPT, REFUSE, 0xFFFFFFFF, 0, NT, 0,   WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
    {"MajorHighBit",             ACCEPT, REFUSE, 0x80000004, 0, NT, 0,   WS,  NATIVE,    X86,  X86,  0, 0, 0x00000000, ASK_NONE},
};
// clang-format on

class GetOSVerPersona : public testing::TestWithParam<OsPersona>
{
};

// Runs once for each row of kPersonas. The checks do not stop at the first failure, so a wrong
// code is reported together with the calls that led to it.
TEST_P(GetOSVerPersona, ReturnsCodeAfterExactCalls)
{
    const OsPersona &persona = GetParam();
    FakeOs os(persona);

    // GetOSVer runs inside this check, and the checks below read what it left in the fake, so this
    // one has to stay first. Comparing hex text makes a failure print codes in the form the table
    // uses.
    EXPECT_EQ(FormatHex(persona.dwExpected), FormatHex(vormelind::GetOSVer(os)))
        << "the code table of osver/osver_logic.h and this row of kPersonas disagree: mend the "
           "one that is wrong";

    EXPECT_EQ(GetExpectedCalls(persona), os.log);
    EXPECT_TRUE(os.fFirstRecordClear) << "the record is cleared before the first request";
    // Taking front() is fine inside the loop, since the body runs only when there is at least one
    // record.
    for (const OSVERSIONINFOEXA *pRecord : os.records)
        EXPECT_EQ(os.records.front(), pRecord) << "the short request reuses the record";
}

// The names that CaseName supplies must follow googletest's rules: unique within the suite, not
// empty, and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, GetOSVerPersona, testing::ValuesIn(kPersonas), CaseName());

// The personas cover the code table, as include/os_codes.json gives it
// (os_codes_table.h): every code is some persona's answer, and every kind of
// version the table answers 0 for is some persona's, which gets 0. Taking out
// the last row of one fails here.
class OsCodeTable : public testing::TestWithParam<OsConstant>
{
};

// Looks only at the expected column and does not call GetOSVer. That the answer is really given is
// proved by the persona test, so the two belong together.
TEST_P(OsCodeTable, IsTheAnswerOfAPersona)
{
    const OsConstant &code = GetParam();
    bool fAnswered = false;
    for (const OsPersona &persona : kPersonas)
        fAnswered = fAnswered || persona.dwExpected == code.dwValue;
    EXPECT_TRUE(fAnswered) << code.pszName << " (" << FormatHex(code.dwValue)
                           << ") is the answer of no row of kPersonas: add a persona that gets it "
                              "there, and its neighbours just outside its condition";
}

// The cases come from the generated table, so a code added there is tested here without a change
// to this file, and fails until a persona expects it.
INSTANTIATE_TEST_SUITE_P(Codes, OsCodeTable, testing::ValuesIn(vormelind_test::OS_CODES),
                         CaseName());

// A product type of 0 in the version matches any persona. An entry for 6.1 with type 3 matches
// Server2008R2 but not Win7; with type 0 it would match both. The persona's own type is compared
// even in the short-only rows, where GetOSVer never gets to see it.
bool IsOfVersion(const OsPersona &persona, const OsUnknownVersion &version)
{
    return persona.dwPlatformId == version.dwPlatformId && persona.dwMajor == version.dwMajor &&
           persona.dwMinor == version.dwMinor &&
           (version.bProductType == 0 || persona.bProductType == version.bProductType);
}

class OsUnknownTable : public testing::TestWithParam<OsUnknownVersion>
{
};

// Checks both directions: personas of a listed version must expect 0, and at least one such
// persona must exist.
TEST_P(OsUnknownTable, IsAPersonaThatGetsZero)
{
    const OsUnknownVersion &version = GetParam();
    int cZero = 0;
    for (const OsPersona &persona : kPersonas) {
        if (!IsOfVersion(persona, version))
            continue;
        // A row with another answer means the entry is too wide. Were 6.1 listed without a type,
        // Win7 would match with 0x20090001 and be reported here by name.
        if (persona.dwExpected == 0)
            ++cZero;
        else
            ADD_FAILURE() << persona.pszName << " gets " << FormatHex(persona.dwExpected)
                          << ", yet include/os_codes.json lists " << version.pszName
                          << " among the versions answered 0: narrow its entry in \"unknown\" "
                             "(a \"type\") or take it out, and mend the host guide's row of 0";
    }
    // Without this check an entry that matches no persona would pass unnoticed, as the loop would
    // have skipped each row. The product type is cast because a BYTE would be printed as a
    // character.
    EXPECT_GT(cZero, 0) << "no row of kPersonas is " << version.pszName << " (" << version.dwMajor
                        << "." << version.dwMinor << ", platform " << version.dwPlatformId
                        << ", product type " << static_cast<int>(version.bProductType)
                        << ", 0 for any) with the answer 0: add one";
}

INSTANTIATE_TEST_SUITE_P(Unknown, OsUnknownTable,
                         testing::ValuesIn(vormelind_test::OS_UNKNOWN_VERSIONS), CaseName());

// The refused extended request leaves product type WS and suite mask 0, and the short one writes
// nothing that far into the record. The record alone then looks just like XpPro, whose code is
// 0x20010001, yet the answer must be 0 and SM_MEDIACENTER must not be asked.
TEST(GetOSVer, EditionStepRefusesAfterFailedExtendedRequest)
{
    // A named local, because the fake keeps a reference to it. The expected code in it is not
    // read; only the request flags and the metric shape the list of calls.
    const OsPersona persona = {"XpLeftovers", REFUSE, ACCEPT, 5, 1, NT, 0,       WS,
                               NATIVE,        X86,    X86,    0, 0, 0,  ASK_NONE};
    FakeOs os(persona, true);

    EXPECT_EQ(FormatHex(0), FormatHex(vormelind::GetOSVer(os)));
    EXPECT_EQ(GetExpectedCalls(persona), os.log);
}

// The expected value stands apart from the reported one, since a refused request must give 0
// whatever service pack the machine has.
struct SpCase {
    const char *pszName;
    BOOL fExtendedOk;
    BOOL fShortOk;
    WORD wServicePackMajor;
    WORD wExpected;
};

// 0xFFFF checks that the full range of a WORD comes back unchanged. In the last row a fallback
// would still return 0, because the short record does not reach the service pack field, so it is
// the log of calls that would give it away.
const SpCase kSpCases[] = {
    {"ServicePack3", ACCEPT, REFUSE, 3, 3},
    {"ServicePackFFFF", ACCEPT, REFUSE, 0xFFFF, 65535},
    {"NoServicePack", ACCEPT, REFUSE, 0, 0},
    {"RequestFails", REFUSE, REFUSE, 7, 0},
    // The short request would succeed, but GetSPVer never falls back to it.
    {"RequestFailsNoFallback", REFUSE, ACCEPT, 5, 0},
};

class GetSPVerCase : public testing::TestWithParam<SpCase>
{
};

TEST_P(GetSPVerCase, MakesOneExtendedRequest)
{
    const SpCase &tc = GetParam();
    // Only the two request flags matter for GetSPVer; the rest describes an ordinary XP machine to
    // complete the structure, and its expected code goes unused.
    const OsPersona persona = {tc.pszName, tc.fExtendedOk, tc.fShortOk, 5,   1, NT, 0,
                               WS,         NATIVE,         X86,         X86, 0, 0,  0,
                               ASK_NONE};
    FakeOs os(persona);
    // Has to come before GetSPVer, because the fake copies the value into the record during the
    // request.
    os.wServicePackMajor = tc.wServicePackMajor;

    const WORD wResult = vormelind::GetSPVer(os);

    EXPECT_EQ(tc.wExpected, wResult);
    // One entry exactly: a second request, a module lookup or a metric query would each make the
    // lists differ.
    EXPECT_EQ(CallLog({"GetVersionExA(156)"}), os.log);
    EXPECT_TRUE(os.fFirstRecordClear);
}

INSTANTIATE_TEST_SUITE_P(Table, GetSPVerCase, testing::ValuesIn(kSpCases), CaseName());

// The binding passes its index on. Wine answers 0 for both metrics that
// GetOSVer asks, so those alone could not tell a binding that ignores its
// index; these metrics have distinct answers under Wine and on Windows.
TEST(Win32OsBinding, GetSystemMetricsAsksForTheIndexItIsGiven)
{
    // The order matters: the metrics that must differ from one another come first, and the two
    // that GetOSVer asks come last, since those may both be 0.
    const int rgnIndices[] = {SM_CXSCREEN, SM_CYSCREEN, SM_CMOUSEBUTTONS, SM_CXICON,
                              SM_CXSMICON, SM_CXBORDER, SM_SERVERR2,      SM_MEDIACENTER};
    // Must be kept in step with the list above. Counting one more would take in SM_SERVERR2, and
    // its value may equal another one.
    const size_t cDistinct = 6; // the first ones, each unlike the others
    // Compares each pair once, 15 for six metrics. This is a condition for the test to mean
    // anything, so it asserts and stops: on a screen as wide as it is high, for example, the first
    // two could not be told apart.
    for (size_t i = 0; i < cDistinct; ++i) {
        for (size_t j = i + 1; j < cDistinct; ++j)
            ASSERT_NE(::GetSystemMetrics(rgnIndices[i]), ::GetSystemMetrics(rgnIndices[j]))
                << "metrics " << rgnIndices[i] << " and " << rgnIndices[j]
                << " cannot tell indices apart here";
    }
    // The real binding this time, held against direct calls to the platform. The loop covers the
    // last two metrics as well, although they prove little by themselves.
    vormelind::Win32Os os;
    for (int nIndex : rgnIndices)
        EXPECT_EQ(::GetSystemMetrics(nIndex), os.GetSystemMetrics(nIndex)) << "metric " << nIndex;
}

} // namespace
