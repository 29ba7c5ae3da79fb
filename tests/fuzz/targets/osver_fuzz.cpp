// The module's Windows identification over a scripted system whose answers
// are the fuzzer's: any version record (either size, refused or not), any
// system information from either call, any metrics. GetOSVer answers a code
// of the table (0, not identified, is one); GetSPVer the record's service
// pack, or 0 when it was refused.
#include "os_codes_table.h"
#include "osver_logic.h"

#include <string.h>

#include "fuzz_support.h"

namespace
{

int NativeSystemInfo()
{
    return 0;
}

// Answers in the fuzzer's order; each call fills only what Windows' would.
class FuzzOs
{
public:
    explicit FuzzOs(FuzzedDataProvider &data) : m_data(data) {}

    WORD wLastServicePack = 0;
    bool fLastRecordFilled = false;

    BOOL GetVersionExA(OSVERSIONINFOEXA *pInfo)
    {
        const DWORD cbInfo = pInfo->dwOSVersionInfoSize;
        FUZZ_CHECK(cbInfo == sizeof(OSVERSIONINFOEXA) || cbInfo == sizeof(OSVERSIONINFOA));
        fLastRecordFilled = m_data.ConsumeBool();
        if (!fLastRecordFilled)
            return FALSE;
        // The record past its size field, as far as the size says.
        const std::string strBytes = m_data.ConsumeBytesAsString(cbInfo - sizeof(DWORD));
        memcpy(reinterpret_cast<char *>(pInfo) + sizeof(DWORD), strBytes.data(), strBytes.size());
        wLastServicePack = cbInfo == sizeof(OSVERSIONINFOEXA) ? pInfo->wServicePackMajor : 0;
        return TRUE;
    }
    HMODULE GetModuleHandleA(LPCSTR pszName)
    {
        FUZZ_CHECK(strcmp(pszName, "kernel32.dll") == 0);
        return m_data.ConsumeBool() ? reinterpret_cast<HMODULE>(this) : nullptr;
    }
    FARPROC GetProcAddress(HMODULE, LPCSTR pszName)
    {
        FUZZ_CHECK(strcmp(pszName, "GetNativeSystemInfo") == 0);
        return m_data.ConsumeBool() ? &NativeSystemInfo : nullptr;
    }
    void CallGetNativeSystemInfo(FARPROC pfn, SYSTEM_INFO *pInfo)
    {
        FUZZ_CHECK(pfn == &NativeSystemInfo);
        GetSystemInfo(pInfo);
    }
    void GetSystemInfo(SYSTEM_INFO *pInfo)
    {
        const std::string strBytes = m_data.ConsumeBytesAsString(sizeof(*pInfo));
        memcpy(pInfo, strBytes.data(), strBytes.size());
    }
    int GetSystemMetrics(int nIndex)
    {
        FUZZ_CHECK(nIndex == SM_MEDIACENTER || nIndex == SM_SERVERR2);
        return m_data.ConsumeIntegral<int>();
    }

private:
    FuzzedDataProvider &m_data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    FuzzedDataProvider data(pbData, cbData);
    const bool fSPVer = data.ConsumeBool();
    FuzzOs os(data);
    if (fSPVer) {
        const WORD wSPVer = vormelind::GetSPVer(os);
        FUZZ_CHECK(wSPVer == (os.fLastRecordFilled ? os.wLastServicePack : 0));
        return 0;
    }
    const DWORD dwCode = vormelind::GetOSVer(os);
    bool fInTable = false;
    for (const vormelind_test::OsConstant &code : vormelind_test::OS_CODES)
        fInTable = fInTable || code.dwValue == dwCode;
    FUZZ_CHECK(fInTable);
    return 0;
}
