// GetDXVer through the built module, answered by Wine's DirectX diagnostic
// provider, which reports 9, 0, "c": packed 0x00090003 and the text "9.0c".
#include <objbase.h>

#include <climits>
#include <thread>

#include <gtest/gtest.h>

#include "dx_host.h"

namespace
{

const unsigned long PROVIDER_PACKED = 0x00090003; // 9 << 16 | 0 << 8 | 'c' - 0x60
const char PROVIDER_TEXT[] = "9.0c";
const size_t CB_BUFFER = 128;

class ProviderTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_module.Load()) << "cannot load " << VORMELIND_DX_DLL; }

    dxhost::DXModule m_module;
};

// Runs fnBody on a thread of its own, so that no test sees another's COM state.
template <class TFn> void RunOnFreshThread(TFn fnBody)
{
    std::thread thread(fnBody);
    thread.join();
}

void ExpectAnswer(const dxhost::DXModule &module, unsigned long ulPacked, const char *pszText)
{
    unsigned long ulVersion = 0xDEADBEEF;
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, module.GetDXVer(&ulVersion, szVersion, sizeof(szVersion)));
    EXPECT_EQ(ulPacked, ulVersion);
    EXPECT_STREQ(pszText, szVersion);
}

void ExpectProviderAnswer(const dxhost::DXModule &module)
{
    ExpectAnswer(module, PROVIDER_PACKED, PROVIDER_TEXT);
}

// Whether this thread can create the provider at all. Wine registers it as
// apartment-threaded and has no proxy for its interface, so from the MTA it
// is refused (E_NOINTERFACE) and only the file ladder can answer.
bool CanCreateProvider()
{
    const CLSID clsidProvider = {
        0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
    const IID iidProvider = {
        0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};
    IUnknown *pProvider = nullptr;
    if (FAILED(CoCreateInstance(clsidProvider, nullptr, CLSCTX_INPROC_SERVER, iidProvider,
                                reinterpret_cast<void **>(&pProvider))))
        return false;
    pProvider->Release();
    return true;
}

TEST_F(ProviderTest, ReportsProviderVersion)
{
    ExpectProviderAnswer(m_module);
}

// ---- The text buffer ---------------------------------------------------------

struct BufferCase {
    int cchVersion;
    const char *pszText; // what the buffer must start with; null: untouched
};

class ProviderBufferTest : public ProviderTest, public testing::WithParamInterface<BufferCase>
{
};

// Every byte of the buffer is checked: the text, its zero, the last byte's
// zero, and the canaries everywhere else.
TEST_P(ProviderBufferTest, WritesOnlyTextAndTerminators)
{
    const BufferCase &bc = GetParam();
    std::vector<char> vbBuffer = dxhost::MakeCanaryBuffer(CB_BUFFER);
    unsigned long ulVersion = 0xDEADBEEF;

    EXPECT_EQ(VORMELIND_S_OK, m_module.GetDXVer(&ulVersion, vbBuffer.data(), bc.cchVersion));

    EXPECT_EQ(PROVIDER_PACKED, ulVersion);
    std::vector<char> vbExpected = dxhost::MakeCanaryBuffer(CB_BUFFER);
    if (bc.pszText) {
        memcpy(vbExpected.data(), bc.pszText, strlen(bc.pszText) + 1);
        vbExpected[bc.cchVersion - 1] = '\0';
    }
    EXPECT_EQ(vbExpected, vbBuffer);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProviderBufferTest,
                         testing::Values(BufferCase{1, ""}, BufferCase{3, "9."},
                                         BufferCase{4, "9.0"}, BufferCase{5, "9.0c"},
                                         BufferCase{100, "9.0c"}, BufferCase{0, nullptr},
                                         BufferCase{-1, nullptr}, BufferCase{INT_MIN, nullptr}),
                         [](const testing::TestParamInfo<BufferCase> &info) {
                             const int cch = info.param.cchVersion;
                             return cch == INT_MIN ? std::string("cch_min")
                                    : cch < 0      ? "cch_minus" + std::to_string(-cch)
                                                   : "cch_" + std::to_string(cch);
                         });

// Every size from -1 to 30 into a larger buffer: nothing written outside
// [0, min(L, cchVersion - 1)] and byte cchVersion - 1.
TEST_F(ProviderTest, SweepOfSizesWritesNothingOutsideTheRules)
{
    for (int cchVersion = -1; cchVersion <= 30; ++cchVersion) {
        std::vector<char> vbBuffer = dxhost::MakeCanaryBuffer(CB_BUFFER);
        unsigned long ulVersion = 0;
        EXPECT_EQ(VORMELIND_S_OK, m_module.GetDXVer(&ulVersion, vbBuffer.data(), cchVersion))
            << "cchVersion " << cchVersion;
        EXPECT_EQ(PROVIDER_PACKED, ulVersion) << "cchVersion " << cchVersion;
        EXPECT_EQ(dxhost::MakeExpectedBuffer(PROVIDER_TEXT, cchVersion, CB_BUFFER), vbBuffer)
            << "cchVersion " << cchVersion;
    }
}

TEST_F(ProviderTest, NullOutputsSkipOnlyTheirOwnStore)
{
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, m_module.GetDXVer(nullptr, szVersion, sizeof(szVersion)));
    EXPECT_STREQ(PROVIDER_TEXT, szVersion);

    unsigned long ulVersion = 0;
    EXPECT_EQ(VORMELIND_S_OK, m_module.GetDXVer(&ulVersion, nullptr, 100));
    EXPECT_EQ(PROVIDER_PACKED, ulVersion);

    EXPECT_EQ(VORMELIND_S_OK, m_module.GetDXVer(nullptr, nullptr, 100));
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
