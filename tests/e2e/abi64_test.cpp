// The x86-64 and ARM64 modules' calling convention and exceptions, as their
// hosts rely on them: every export keeps the callee-saved registers and
// leaves the whole result register defined, and a fault inside the module
// reaches the host's handler.
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "abi64.h"
#include "case_name.h"
#include "dll_test.h"
#include "vormelind.h"

namespace vormelind_e2e
{

using vormelind_test::CaseName;
using vormelind_test::Module;

// Callees that break the convention one way each prove that the thunk sees
// every kind of breach: without them, a thunk that compared nothing would
// pass every export.
class RegisterThunkTest : public ::testing::TestWithParam<BreachCase>
{
};

TEST_P(RegisterThunkTest, SeesTheBreach)
{
    const ULONG64 rgqwArgs[4] = {0, 0, 0, 0};
    RegisterFile before = MakePatterns();
    RegisterFile after = {};
    CallCheckingRegisters(AsProc(GetParam().pfn), rgqwArgs, &before, &after);
    EXPECT_EQ(GetParam().pszBreaches, DescribeBreaches(before, after));
}

INSTANTIATE_TEST_SUITE_P(Breaches, RegisterThunkTest,
                         ::testing::ValuesIn(kBreaches, kBreaches + kBreachCount), CaseName());

// Proves that the thunk hands the callee a dirty result register and returns
// what the callee left of it: without it, a GetSPVer that set only the low
// 16 bits would pass. The first argument is the dirty value too, as ARM64
// returns in the register of the first argument.
TEST(CallingConvention, ThunkSeesAnUpperPartLeftDirty)
{
    const ULONG64 rgqwArgs[4] = {DIRTY_RESULT, 0, 0, 0};
    RegisterFile before = MakePatterns();
    RegisterFile after = {};
    const ULONG64 qwResult = CallCheckingRegisters(
        reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ReturnSevenInTheLowPartOnly)), rgqwArgs,
        &before, &after);
    EXPECT_EQ(DIRTY_RESULT | 7, qwResult);
}

// GetSPVer's result is 16 bits wide, yet hosts that read a wider integer
// (installer scripting among them) take the whole register: the rest must
// be 0.
TEST(CallingConvention, GetSPVerClearsTheUpperPartOfTheResult)
{
    Module module;
    ASSERT_LOADED(module);
    const ULONG64 rgqwArgs[4] = {DIRTY_RESULT, 0, 0, 0};
    RegisterFile before = MakePatterns();
    RegisterFile after = {};
    const ULONG64 qwResult =
        CallCheckingRegisters(GetProcAddress(module.Get(), "GetSPVer"), rgqwArgs, &before, &after);
    EXPECT_EQ(0u, qwResult >> 16) << std::hex << "result 0x" << qwResult;
    EXPECT_EQ(module.pfnGetSPVer(), qwResult & 0xFFFF);
}

struct CallCase {
    const char *pszName;
    ULONG64 rgqwArgs[4];
};

// GetDXVer gets null pointers and a size of 0: no output, the call still runs.
const CallCase kCalls[] = {
    {"Add", {40, 2, 0, 0}},
    {"GetDXVer", {0, 0, 0, 0}},
    {"GetOSVer", {0, 0, 0, 0}},
    {"GetSPVer", {0, 0, 0, 0}},
};

class CallingConventionTest : public ::testing::TestWithParam<CallCase>
{
};

TEST_P(CallingConventionTest, CalleePreservesWhatTheConventionMakesItKeep)
{
    Module module;
    ASSERT_LOADED(module);
    FARPROC pfn = GetProcAddress(module.Get(), GetParam().pszName);
    ASSERT_NE(nullptr, pfn);
    RegisterFile before = MakePatterns();
    RegisterFile after = {};
    const ULONG64 qwResult = CallCheckingRegisters(pfn, GetParam().rgqwArgs, &before, &after);
    EXPECT_EQ("", DescribeBreaches(before, after))
        << GetParam().pszName << " changed these callee-saved registers";
    if (strcmp(GetParam().pszName, "Add") == 0) {
        EXPECT_EQ(42u, qwResult & 0xFFFFFFFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, CallingConventionTest, ::testing::ValuesIn(kCalls), CaseName());

// The host's own faulting function, built with unwind tables: proves the
// guard catches a fault below it, whatever the module does.
__attribute__((noinline)) void FaultInHost(volatile int *pn)
{
    *pn = 1;
}

TEST(Exceptions, GuardCatchesAFaultInTheHost)
{
    const ULONG64 rgqwArgs[4] = {16, 0, 0, 0};
    g_guard = GuardRecord{};
    EXPECT_TRUE(
        CallGuarded(reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&FaultInHost)), rgqwArgs));
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), g_guard.dwCode);
}

struct FaultCase {
    const char *pszName;
    ULONG64 rgqwArgs[4];
};

// GetDXVer writes through both of its pointers: each an address no process
// maps, neither null.
const FaultCase kFaults[] = {
    {"BadVersionPointer", {16, 0, 0, 0}},
    {"BadTextPointer", {0, 16, VORMELIND_DX_TEXT_MAX, 0}},
};

class ExceptionTest : public ::testing::TestWithParam<FaultCase>
{
};

// A fault inside the module reaches the host's handler, which runs; the
// fault's address lies in the module, so the unwinder crossed its frames.
TEST_P(ExceptionTest, HostHandlerRunsWhenGetDXVerFaults)
{
    Module module;
    ASSERT_LOADED(module);
    g_guard = GuardRecord{};
    EXPECT_TRUE(CallGuarded(GetProcAddress(module.Get(), "GetDXVer"), GetParam().rgqwArgs))
        << "GetDXVer came back without a fault";
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), g_guard.dwCode);
    HMODULE hFaulted = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(g_guard.pAddress), &hFaulted);
    EXPECT_EQ(module.Get(), hFaulted)
        << "the fault at " << g_guard.pAddress << " is not in the module";
}

INSTANTIATE_TEST_SUITE_P(GetDXVer, ExceptionTest, ::testing::ValuesIn(kFaults), CaseName());

// Every export, and the entry point, has an entry in the module's unwind
// tables: without one, a fault below it hides every handler above. On ARM64
// a leaf that saves nothing and touches no stack needs none, and clang
// writes none for Add, which is such a leaf (an 8-byte add and return).
TEST(Exceptions, EveryExportAndTheEntryPointHaveUnwindEntries)
{
    Module module;
    ASSERT_LOADED(module);
    const BYTE *pbBase = reinterpret_cast<const BYTE *>(module.Get());
    const IMAGE_NT_HEADERS *pNt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        pbBase + reinterpret_cast<const IMAGE_DOS_HEADER *>(pbBase)->e_lfanew);
    std::vector<std::pair<std::string, const void *>> functions = {
        {"the entry point", pbBase + pNt->OptionalHeader.AddressOfEntryPoint}};
    for (const ExportCase &exp : kExports) {
        if (strcmp(exp.pszName, kLeafWithoutUnwindEntry) == 0)
            continue;
        functions.push_back({exp.pszName, reinterpret_cast<const void *>(
                                              GetProcAddress(module.Get(), exp.pszName))});
    }
    for (const auto &function : functions) {
        ULONG_PTR qwImageBase = 0;
        const PRUNTIME_FUNCTION pEntry = RtlLookupFunctionEntry(
            reinterpret_cast<ULONG_PTR>(function.second), &qwImageBase, nullptr);
        EXPECT_NE(nullptr, pEntry) << function.first << " has no unwind entry";
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(pbBase), qwImageBase) << function.first;
    }
}

} // namespace vormelind_e2e
