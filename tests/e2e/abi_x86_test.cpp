// The 32-bit module's calling convention, as its hosts rely on it: every
// export is cdecl (the caller removes the arguments) and leaves the whole of
// EAX defined. x86-64 and ARM64 have one convention each, whose callee never
// pops its arguments: abi64_test.cpp checks their registers.
#include <string.h>

#include "case_name.h"
#include "dll_test.h"

namespace
{

using vormelind_test::CaseName;
using vormelind_test::Module;

// CallCountingPops pushes cArgs dwords right to left as a cdecl caller does,
// calls pfn, and stores in *pcbPopped how many bytes the callee itself took
// off the stack: ESP right after the call minus ESP right before it. A cdecl
// callee returns with a plain `ret` and leaves 0; a stdcall one (`ret 4*n`)
// leaves 4*n. The thunk then puts ESP back from EBP, so a faulty callee shows
// up as a number instead of a corrupt stack. It returns the callee's whole
// EAX, and loads EAX with DIRTY_EAX before the call, so that a callee that
// sets only part of it leaves the rest of that pattern to be seen. Written in
// assembly because a compiler is free to fold the caller's clean-up into
// later stack moves, and to assume nothing of EAX's upper half.
extern "C" DWORD CallCountingPops(FARPROC pfn, const DWORD *pdwArgs, DWORD cArgs,
                                  DWORD *pcbPopped) __asm__("e2e_call_counting_pops");
__asm__(".text\n"
        ".globl e2e_call_counting_pops\n"
        "e2e_call_counting_pops:\n"
        "    pushl %ebp\n"
        "    movl  %esp, %ebp\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl  16(%ebp), %ecx\n" // cArgs
        "    movl  12(%ebp), %edx\n" // pdwArgs
        "1:  testl %ecx, %ecx\n"
        "    jz    2f\n"
        "    decl  %ecx\n"
        "    pushl (%edx,%ecx,4)\n" // last argument first
        "    jmp   1b\n"
        "2:  movl  %esp, %esi\n" // ESI and EDI survive the call by the ABI
        "    movl  $0xDEAD0000, %eax\n"
        "    call  *8(%ebp)\n"
        "    movl  %esp, %edi\n"
        "    subl  %esi, %edi\n"
        "    movl  20(%ebp), %ecx\n"
        "    movl  %edi, (%ecx)\n"
        "    leal  -8(%ebp), %esp\n" // drop the arguments, whatever the callee did
        "    popl  %edi\n"
        "    popl  %esi\n"
        "    popl  %ebp\n"
        "    ret\n");

const DWORD DIRTY_EAX = 0xDEAD0000;

// Returns 7 in AX alone, as a callee may for a 16-bit result.
extern "C" WORD ReturnSevenInAxOnly() __asm__("e2e_return_seven_in_ax_only");
__asm__(".text\n"
        ".globl e2e_return_seven_in_ax_only\n"
        "e2e_return_seven_in_ax_only:\n"
        "    movw  $7, %ax\n"
        "    ret\n");

// Proves that the thunk sees a callee that pops: without it, a thunk that
// always reported 0 would pass every row below.
extern "C" int __stdcall AddCalleePops(int nA, int nB)
{
    return nA + nB;
}

TEST(CallingConvention, ThunkSeesACalleeThatPops)
{
    const DWORD rgdwArgs[] = {2, 3};
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwResult =
        CallCountingPops(reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&AddCalleePops)),
                         rgdwArgs, 2, &cbPopped);
    EXPECT_EQ(5u, dwResult);
    EXPECT_EQ(8u, cbPopped);
}

// Proves that the thunk hands the callee a dirty EAX and returns what the
// callee left of it: without it, a GetSPVer that set only AX would pass.
TEST(CallingConvention, ThunkSeesAnUpperHalfLeftDirty)
{
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwEax =
        CallCountingPops(reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ReturnSevenInAxOnly)),
                         nullptr, 0, &cbPopped);
    EXPECT_EQ(DIRTY_EAX | 7, dwEax);
    EXPECT_EQ(0u, cbPopped);
}

// GetSPVer's result is 16 bits wide, yet hosts that read a 32-bit integer
// (installer scripting among them) take all of EAX: its upper half must be 0.
TEST(CallingConvention, GetSPVerClearsTheUpperHalfOfEax)
{
    Module module;
    ASSERT_LOADED(module);
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwEax =
        CallCountingPops(GetProcAddress(module.Get(), "GetSPVer"), nullptr, 0, &cbPopped);
    EXPECT_EQ(0u, dwEax >> 16) << std::hex << "EAX 0x" << dwEax;
    EXPECT_EQ(module.pfnGetSPVer(), dwEax & 0xFFFF);
}

struct CallCase {
    const char *pszName;
    DWORD cArgs;
    DWORD rgdwArgs[3];
};

// GetDXVer gets null pointers and a size of 0: no output, the call still runs.
const CallCase kCalls[] = {
    {"Add", 2, {40, 2, 0}},
    {"GetDXVer", 3, {0, 0, 0}},
    {"GetOSVer", 0, {0, 0, 0}},
    {"GetSPVer", 0, {0, 0, 0}},
};

class CallingConventionTest : public ::testing::TestWithParam<CallCase>
{
};

TEST_P(CallingConventionTest, CalleeLeavesItsArgumentsToTheCaller)
{
    Module module;
    ASSERT_LOADED(module);
    FARPROC pfn = GetProcAddress(module.Get(), GetParam().pszName);
    ASSERT_NE(nullptr, pfn);
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwResult = CallCountingPops(pfn, GetParam().rgdwArgs, GetParam().cArgs, &cbPopped);
    EXPECT_EQ(0u, cbPopped) << GetParam().pszName << " removed its own arguments";
    if (strcmp(GetParam().pszName, "Add") == 0) {
        EXPECT_EQ(42u, dwResult);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, CallingConventionTest, ::testing::ValuesIn(kCalls), CaseName());

} // namespace
