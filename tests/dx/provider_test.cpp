// GetDXVer through the built module, answered by Wine's DirectX diagnostic
// provider, which reports 9, 0, "c": packed 0x00090003 and the text "9.0c".
// First: it defines the identifiers that CanCreateProvider names.
#include "provider_ids.h"

#include <climits>
#include <thread>

#include <gtest/gtest.h>

#include "dx_host.h"
#include "module.h"

namespace
{

const unsigned long PROVIDER_PACKED = 0x00090003; // 9 << 16 | 0 << 8 | 'c' - 0x60
const char PROVIDER_TEXT[] = "9.0c";
const size_t CB_BUFFER = 128;

class ProviderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_module.Load(VORMELIND_DX_DLL))
            << "cannot load " << VORMELIND_DX_DLL << ", error " << m_module.GetLoadError();
    }

    vormelind_test::Module m_module;
};

// Runs fnBody on a thread of its own, so that no test sees another's COM state.
template <class TFn> void RunOnFreshThread(TFn fnBody)
{
    std::thread thread(fnBody);
    thread.join();
}

void ExpectAnswer(const vormelind_test::Module &module, unsigned long ulPacked, const char *pszText)
{
    unsigned long ulVersion = 0xDEADBEEF;
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, module.pfnGetDXVer(&ulVersion, szVersion, sizeof(szVersion)));
    EXPECT_EQ(ulPacked, ulVersion);
    EXPECT_STREQ(pszText, szVersion);
}

void ExpectProviderAnswer(const vormelind_test::Module &module)
{
    ExpectAnswer(module, PROVIDER_PACKED, PROVIDER_TEXT);
}

// Whether this thread can create the provider at all. Wine registers it as
// apartment-threaded and has no proxy for its interface, so from the MTA it
// is refused (E_NOINTERFACE) and only the file ladder can answer.
bool CanCreateProvider()
{
    IUnknown *pProvider = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDxDiagProvider, reinterpret_cast<void **>(&pProvider))))
        return false;
    pProvider->Release();
    return true;
}

TEST_F(ProviderTest, ReportsProviderVersion)
{
    ExpectProviderAnswer(m_module);
}

// ---- The text buffer ---------------------------------------------------------

// Every size from -1 to 30, the most negative one and 100, into a larger
// buffer: every byte is checked, and nothing may be written outside
// [0, min(L, cchVersion - 1)] and byte cchVersion - 1.
TEST_F(ProviderTest, SweepOfSizesWritesNothingOutsideTheRules)
{
    std::vector<int> sizes = {INT_MIN, 100};
    for (int cchVersion = -1; cchVersion <= 30; ++cchVersion)
        sizes.push_back(cchVersion);
    for (int cchVersion : sizes) {
        std::vector<char> vbBuffer = dxhost::MakeCanaryBuffer(CB_BUFFER);
        unsigned long ulVersion = 0;
        EXPECT_EQ(VORMELIND_S_OK, m_module.pfnGetDXVer(&ulVersion, vbBuffer.data(), cchVersion))
            << "cchVersion " << cchVersion;
        EXPECT_EQ(PROVIDER_PACKED, ulVersion) << "cchVersion " << cchVersion;
        EXPECT_EQ(dxhost::MakeExpectedBuffer(PROVIDER_TEXT, cchVersion, CB_BUFFER), vbBuffer)
            << "cchVersion " << cchVersion;
    }
}

TEST_F(ProviderTest, NullOutputsSkipOnlyTheirOwnStore)
{
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, m_module.pfnGetDXVer(nullptr, szVersion, sizeof(szVersion)));
    EXPECT_STREQ(PROVIDER_TEXT, szVersion);

    unsigned long ulVersion = 0;
    EXPECT_EQ(VORMELIND_S_OK, m_module.pfnGetDXVer(&ulVersion, nullptr, 100));
    EXPECT_EQ(PROVIDER_PACKED, ulVersion);

    EXPECT_EQ(VORMELIND_S_OK, m_module.pfnGetDXVer(nullptr, nullptr, 100));
}

// ---- The caller's COM apartment ----------------------------------------------

TEST_F(ProviderTest, FreshThreadIsUninitialisedAfterwards)
{
    RunOnFreshThread([this] {
        ExpectProviderAnswer(m_module);
        // S_FALSE here would mean the call left COM initialised on our thread.
        const HRESULT hr = CoInitialize(nullptr);
        EXPECT_EQ(S_OK, hr);
        if (SUCCEEDED(hr))
            CoUninitialize();
    });
}

TEST_F(ProviderTest, SingleThreadedApartmentIsKept)
{
    RunOnFreshThread([this] {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ExpectProviderAnswer(m_module);
        // Still single-threaded...
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        // ...and held exactly once: one CoUninitialize leaves the thread bare.
        CoUninitialize();
        const HRESULT hr = CoInitialize(nullptr);
        EXPECT_EQ(S_OK, hr);
        if (SUCCEEDED(hr))
            CoUninitialize();
    });
}

TEST_F(ProviderTest, MultithreadedApartmentIsKeptAndAnswered)
{
    RunOnFreshThread([this] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        if (CanCreateProvider()) {
            ExpectProviderAnswer(m_module);
        } else {
            // The ladder's answer: Wine's own d3d9.dll is readable, so 9.0.
            ExpectAnswer(m_module, 0x00090000, "9.0");
        }
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
        // Two successful initialisations of ours, and nothing of the call's.
        CoUninitialize();
        CoUninitialize();
        const HRESULT hr = CoInitialize(nullptr);
        EXPECT_EQ(S_OK, hr);
        if (SUCCEEDED(hr))
            CoUninitialize();
    });
}

} // namespace
