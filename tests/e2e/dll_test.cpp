// End-to-end tests of the built Vormelind.dll, loaded by a host of its own
// bitness the way every host loads it: LoadLibrary, GetProcAddress, plain
// cdecl calls.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "module.h"
#include "version_resource.h"
#include "vormelind.h"

#ifndef VORMELIND_DLL_PATH
#error VORMELIND_DLL_PATH must name the built DLL
#endif

namespace
{

using vormelind_test::CaseName;
using vormelind_test::Module;
using vormelind_test::operator<<;

// The module under test: the build tree's, or the one VORMELIND_TEST_DLL
// names (e2e.unwind_needed gives a copy without unwind data).
const char *const kDllPath = getenv("VORMELIND_TEST_DLL") && *getenv("VORMELIND_TEST_DLL")
                                 ? getenv("VORMELIND_TEST_DLL")
                                 : VORMELIND_DLL_PATH;

// Each test holds one reference on the module for its length.
#define ASSERT_LOADED(module)                                                                      \
    ASSERT_TRUE((module).Load(kDllPath))                                                           \
        << "loading " << kDllPath << " failed, error " << (module).GetLoadError()
#define ASSERT_LOADED_AS_DATA(module)                                                              \
    ASSERT_TRUE((module).LoadAsData(kDllPath))                                                     \
        << "loading " << kDllPath << " failed, error " << (module).GetLoadError()

// ---- Export table ---------------------------------------------------------

struct ExportCase {
    const char *pszName;
    WORD wOrdinal;
};

const ExportCase kExports[] = {
    {"Add", 1},
    {"GetDXVer", 2},
    {"GetOSVer", 3},
    {"GetSPVer", 4},
};

class ExportTest : public ::testing::TestWithParam<ExportCase>
{
};

TEST_P(ExportTest, NameAndOrdinalReachTheSameFunction)
{
    Module module;
    ASSERT_LOADED(module);
    FARPROC pfnByName = GetProcAddress(module.Get(), GetParam().pszName);
    FARPROC pfnByOrdinal = GetProcAddress(module.Get(), MAKEINTRESOURCEA(GetParam().wOrdinal));
    ASSERT_NE(nullptr, pfnByName);
    EXPECT_EQ(pfnByName, pfnByOrdinal);
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportTest, ::testing::ValuesIn(kExports), CaseName());

// Ordinals outside 1..4 and decorated spellings of the names must not resolve:
// a host that guesses a decoration has to fail at once, not call something.
TEST(Exports, NothingElseResolves)
{
    Module module;
    ASSERT_LOADED(module);
    const WORD rgwOrdinals[] = {0, 5, 6};
    for (WORD wOrdinal : rgwOrdinals)
        EXPECT_EQ(nullptr, GetProcAddress(module.Get(), MAKEINTRESOURCEA(wOrdinal)))
            << "ordinal " << wOrdinal;
    const char *const rgpszNames[] = {"_Add",       "Add@8",      "_GetDXVer", "GetDXVer@12",
                                      "_GetOSVer",  "GetOSVer@0", "_GetSPVer", "GetSPVer@0",
                                      "DllMain@12", "DllMain",    "add",       "getosver"};
    for (const char *pszName : rgpszNames)
        EXPECT_EQ(nullptr, GetProcAddress(module.Get(), pszName)) << pszName;
}

// ---- Calling convention (32-bit x86) ----------------------------------------
//
// x86-64 has one calling convention, whose callee never pops its arguments;
// its register checks follow this section.
#if defined(__i386__)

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

#endif // __i386__

// ---- Calling convention (x86-64 and ARM64) ------------------------------------
//
// Each has one convention, whose callee-saved registers every export must
// keep; a thunk per processor fills them, calls, and compares.
#if defined(__x86_64__) || defined(__aarch64__)
#define VORMELIND_E2E_ABI 1

FARPROC AsProc(void (*pfn)())
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(pfn));
}

struct BreachCase {
    const char *pszName;
    void (*pfn)();
    const char *pszBreaches;
};

// ---- Exceptions (x86-64 and ARM64) -------------------------------------------
//
// On x86-64 and ARM64 Windows finds a frame's exception handler through the
// unwind tables of every function between the fault and that frame; a module
// without them hides every handler above it (e2e.unwind_needed shows it).
// CallGuarded calls pfn with four arguments inside a frame-based handler of
// its own, a scope table that the runtime's __C_specific_handler reads: in
// assembly on x86-64 (GCC has no __try), from __try/__except on ARM64
// (guard_seh.c). The filter records the exception in g_guard and asks for
// the handler; CallGuarded then returns true. It returns false when the call
// came back normally.
struct GuardRecord {
    DWORD dwCode;
    const void *pAddress;
};

// Written by the filter, read by the test: the filter gets no argument of
// the test's.
GuardRecord g_guard;

#endif

#if defined(__x86_64__)

// CallCheckingRegisters loads the registers the x86-64 convention makes
// callee-saved (RBX, RBP, RDI, RSI, R12-R15, XMM6-XMM15) from *pBefore,
// records RSP there, loads RAX with DIRTY_RESULT and the four argument
// registers from pqwArgs, calls pfn, and stores the same registers and RSP
// as the callee left them in *pAfter. It returns the callee's whole RAX. It
// keeps what it needs across the call in memory of its own, not in a
// register the callee might break, and puts RSP back from there. Written in
// assembly because no compiler lets C++ fill or read those registers.
struct RegisterFile {
    ULONG64 rgqwGpr[8];  // RBX RBP RDI RSI R12 R13 R14 R15
    BYTE rgbXmm[10][16]; // XMM6-XMM15
    ULONG64 qwRsp;
};
static_assert(offsetof(RegisterFile, rgbXmm) == 64, "the thunk's offsets");
static_assert(offsetof(RegisterFile, qwRsp) == 224, "the thunk's offsets");

const char *const kGprNames[8] = {"RBX", "RBP", "RDI", "RSI", "R12", "R13", "R14", "R15"};

extern "C" ULONG64
CallCheckingRegisters(FARPROC pfn, const ULONG64 *pqwArgs, RegisterFile *pBefore,
                      RegisterFile *pAfter) __asm__("e2e_call_checking_registers");
__asm__(".data\n"
        ".balign 8\n"
        "e2e_saved_rsp:   .quad 0\n"
        "e2e_saved_pfn:   .quad 0\n"
        "e2e_saved_after: .quad 0\n"
        ".text\n"
        ".globl e2e_call_checking_registers\n"
        "e2e_call_checking_registers:\n"
        "    pushq %rbx\n"
        "    pushq %rbp\n"
        "    pushq %rdi\n"
        "    pushq %rsi\n"
        "    pushq %r12\n"
        "    pushq %r13\n"
        "    pushq %r14\n"
        "    pushq %r15\n"
        "    subq  $168, %rsp\n" // the caller's XMM6-15, and RSP 16-aligned
        "    movdqu %xmm6, 0(%rsp)\n"
        "    movdqu %xmm7, 16(%rsp)\n"
        "    movdqu %xmm8, 32(%rsp)\n"
        "    movdqu %xmm9, 48(%rsp)\n"
        "    movdqu %xmm10, 64(%rsp)\n"
        "    movdqu %xmm11, 80(%rsp)\n"
        "    movdqu %xmm12, 96(%rsp)\n"
        "    movdqu %xmm13, 112(%rsp)\n"
        "    movdqu %xmm14, 128(%rsp)\n"
        "    movdqu %xmm15, 144(%rsp)\n"
        "    subq  $32, %rsp\n" // the callee's home space
        "    movq  %rcx, e2e_saved_pfn(%rip)\n"
        "    movq  %r9, e2e_saved_after(%rip)\n"
        "    movq  %rsp, e2e_saved_rsp(%rip)\n"
        "    movq  %rsp, 224(%r8)\n"
        "    movq  %rdx, %r10\n"
        "    movq  0(%r8), %rbx\n"
        "    movq  8(%r8), %rbp\n"
        "    movq  16(%r8), %rdi\n"
        "    movq  24(%r8), %rsi\n"
        "    movq  32(%r8), %r12\n"
        "    movq  40(%r8), %r13\n"
        "    movq  48(%r8), %r14\n"
        "    movq  56(%r8), %r15\n"
        "    movdqu 64(%r8), %xmm6\n"
        "    movdqu 80(%r8), %xmm7\n"
        "    movdqu 96(%r8), %xmm8\n"
        "    movdqu 112(%r8), %xmm9\n"
        "    movdqu 128(%r8), %xmm10\n"
        "    movdqu 144(%r8), %xmm11\n"
        "    movdqu 160(%r8), %xmm12\n"
        "    movdqu 176(%r8), %xmm13\n"
        "    movdqu 192(%r8), %xmm14\n"
        "    movdqu 208(%r8), %xmm15\n"
        "    movq  0(%r10), %rcx\n"
        "    movq  8(%r10), %rdx\n"
        "    movq  16(%r10), %r8\n"
        "    movq  24(%r10), %r9\n"
        "    movabsq $0xDEADBEEFDEAD0000, %rax\n"
        "    callq *e2e_saved_pfn(%rip)\n"
        "    movq  e2e_saved_after(%rip), %r11\n" // R11 is the caller's to use
        "    movq  %rsp, 224(%r11)\n"
        "    movq  %rbx, 0(%r11)\n"
        "    movq  %rbp, 8(%r11)\n"
        "    movq  %rdi, 16(%r11)\n"
        "    movq  %rsi, 24(%r11)\n"
        "    movq  %r12, 32(%r11)\n"
        "    movq  %r13, 40(%r11)\n"
        "    movq  %r14, 48(%r11)\n"
        "    movq  %r15, 56(%r11)\n"
        "    movdqu %xmm6, 64(%r11)\n"
        "    movdqu %xmm7, 80(%r11)\n"
        "    movdqu %xmm8, 96(%r11)\n"
        "    movdqu %xmm9, 112(%r11)\n"
        "    movdqu %xmm10, 128(%r11)\n"
        "    movdqu %xmm11, 144(%r11)\n"
        "    movdqu %xmm12, 160(%r11)\n"
        "    movdqu %xmm13, 176(%r11)\n"
        "    movdqu %xmm14, 192(%r11)\n"
        "    movdqu %xmm15, 208(%r11)\n"
        "    movq  e2e_saved_rsp(%rip), %rsp\n" // whatever the callee did to it
        "    addq  $32, %rsp\n"
        "    movdqu 0(%rsp), %xmm6\n"
        "    movdqu 16(%rsp), %xmm7\n"
        "    movdqu 32(%rsp), %xmm8\n"
        "    movdqu 48(%rsp), %xmm9\n"
        "    movdqu 64(%rsp), %xmm10\n"
        "    movdqu 80(%rsp), %xmm11\n"
        "    movdqu 96(%rsp), %xmm12\n"
        "    movdqu 112(%rsp), %xmm13\n"
        "    movdqu 128(%rsp), %xmm14\n"
        "    movdqu 144(%rsp), %xmm15\n"
        "    addq  $168, %rsp\n"
        "    popq  %r15\n"
        "    popq  %r14\n"
        "    popq  %r13\n"
        "    popq  %r12\n"
        "    popq  %rsi\n"
        "    popq  %rdi\n"
        "    popq  %rbp\n"
        "    popq  %rbx\n"
        "    ret\n");

// Callees that break the convention one way each (see kBreaches).
extern "C" void ClobberRbx() __asm__("e2e_clobber_rbx");
extern "C" void ClobberR15() __asm__("e2e_clobber_r15");
extern "C" void ClobberXmm6() __asm__("e2e_clobber_xmm6");
extern "C" void ClobberXmm15() __asm__("e2e_clobber_xmm15");
extern "C" void ReturnPopping() __asm__("e2e_return_popping");
extern "C" WORD ReturnSevenInTheLowPartOnly() __asm__("e2e_return_seven_in_ax_only");
__asm__(".text\n"
        "e2e_clobber_rbx:   movq  $1, %rbx\n"
        "                   ret\n"
        "e2e_clobber_r15:   notq  %r15\n"
        "                   ret\n"
        "e2e_clobber_xmm6:  pxor  %xmm6, %xmm6\n"
        "                   ret\n"
        "e2e_clobber_xmm15: pcmpeqb %xmm15, %xmm15\n"
        "                   ret\n"
        "e2e_return_popping: popq %r11\n" // returns as if it took 8 bytes
        "                   addq  $8, %rsp\n"
        "                   jmpq  *%r11\n"
        "e2e_return_seven_in_ax_only: movw $7, %ax\n"
        "                   ret\n");

// What the thunk leaves in RAX for the callee to overwrite.
const ULONG64 DIRTY_RESULT = 0xDEADBEEFDEAD0000ULL;

// A pattern of its own in every register, so that a swap shows too.
RegisterFile MakePatterns()
{
    RegisterFile regs;
    for (int i = 0; i < 8; ++i)
        regs.rgqwGpr[i] = 0xC0DE5A5A00000000ULL | (0x01010101ULL * static_cast<ULONG64>(i + 1));
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 16; ++j)
            regs.rgbXmm[i][j] = static_cast<BYTE>(0xA0 + i * 16 + j);
    }
    regs.qwRsp = 0;
    return regs;
}

// The names of the registers that differ, in the thunk's order.
std::string DescribeBreaches(const RegisterFile &before, const RegisterFile &after)
{
    std::string strBreaches;
    for (int i = 0; i < 8; ++i) {
        if (before.rgqwGpr[i] != after.rgqwGpr[i])
            strBreaches += std::string(strBreaches.empty() ? "" : " ") + kGprNames[i];
    }
    for (int i = 0; i < 10; ++i) {
        if (memcmp(before.rgbXmm[i], after.rgbXmm[i], 16) != 0)
            strBreaches += (strBreaches.empty() ? "XMM" : " XMM") + std::to_string(i + 6);
    }
    if (before.qwRsp != after.qwRsp)
        strBreaches += std::string(strBreaches.empty() ? "" : " ") + "RSP";
    return strBreaches;
}

const BreachCase kBreaches[] = {
    {"Rbx", ClobberRbx, "RBX"},       {"R15", ClobberR15, "R15"},    {"Xmm6", ClobberXmm6, "XMM6"},
    {"Xmm15", ClobberXmm15, "XMM15"}, {"Rsp", ReturnPopping, "RSP"},
};

extern "C" LONG GuardFilter(EXCEPTION_POINTERS *pPointers, void *) __asm__("e2e_guard_filter");
extern "C" LONG GuardFilter(EXCEPTION_POINTERS *pPointers, void *)
{
    g_guard.dwCode = pPointers->ExceptionRecord->ExceptionCode;
    g_guard.pAddress = pPointers->ExceptionRecord->ExceptionAddress;
    return EXCEPTION_EXECUTE_HANDLER;
}

extern "C" BOOL CallGuarded(FARPROC pfn, const ULONG64 *pqwArgs) __asm__("e2e_call_guarded");
__asm__(".text\n"
        ".globl e2e_call_guarded\n"
        ".def e2e_call_guarded; .scl 2; .type 32; .endef\n"
        ".seh_proc e2e_call_guarded\n"
        "e2e_call_guarded:\n"
        "    subq  $40, %rsp\n"
        "    .seh_stackalloc 40\n"
        "    .seh_endprologue\n"
        "    .seh_handler __C_specific_handler, @except\n"
        "    .seh_handlerdata\n"
        "    .long 1\n" // one scope: begin, end, filter, handler
        "    .rva .Le2e_try_begin, .Le2e_try_end, e2e_guard_filter, .Le2e_except\n"
        "    .text\n"
        "    movq  %rcx, %rax\n"
        "    movq  %rdx, %r10\n"
        "    movq  0(%r10), %rcx\n"
        "    movq  8(%r10), %rdx\n"
        "    movq  16(%r10), %r8\n"
        "    movq  24(%r10), %r9\n"
        ".Le2e_try_begin:\n"
        "    callq *%rax\n"
        "    nop\n"
        ".Le2e_try_end:\n"
        "    xorl  %eax, %eax\n"
        "    jmp   .Le2e_guard_done\n"
        ".Le2e_except:\n"
        "    movl  $1, %eax\n"
        ".Le2e_guard_done:\n"
        "    addq  $40, %rsp\n"
        "    ret\n"
        ".seh_endproc\n");

// GCC writes an unwind entry for every function: no export is left out.
const char *const kLeafWithoutUnwindEntry = "";

#elif defined(__aarch64__)

// CallCheckingRegisters loads the registers the ARM64 convention makes
// callee-saved (X19-X28, the frame pointer X29, the low halves of V8-V15,
// D8-D15) from *pBefore, records SP there, loads the argument registers
// X0-X3 from pqwArgs, calls pfn, and stores the same registers and SP as the
// callee left them in *pAfter. It returns the callee's whole X0. It keeps
// what it needs across the call in memory of its own, not in a register the
// callee might break, and puts SP back from there. X18 is the platform's
// (the thread's TEB): the thunk leaves it alone. Written in assembly because
// no compiler lets C++ fill or read those registers.
struct RegisterFile {
    ULONG64 rgqwGpr[11]; // X19-X28, X29 (FP)
    ULONG64 rgqwFpr[8];  // D8-D15
    ULONG64 qwSp;
};
static_assert(offsetof(RegisterFile, rgqwFpr) == 88, "the thunk's offsets");
static_assert(offsetof(RegisterFile, qwSp) == 152, "the thunk's offsets");

const char *const kGprNames[11] = {"X19", "X20", "X21", "X22", "X23", "X24",
                                   "X25", "X26", "X27", "X28", "FP"};

extern "C" ULONG64
CallCheckingRegisters(FARPROC pfn, const ULONG64 *pqwArgs, RegisterFile *pBefore,
                      RegisterFile *pAfter) __asm__("e2e_call_checking_registers");
__asm__(".data\n"
        ".balign 8\n"
        "e2e_saved: .quad 0, 0, 0\n" // pfn, pAfter, SP
        ".text\n"
        ".globl e2e_call_checking_registers\n"
        ".p2align 2\n"
        "e2e_call_checking_registers:\n"
        "    stp  x29, x30, [sp, #-160]!\n" // the caller's registers
        "    stp  x19, x20, [sp, #16]\n"
        "    stp  x21, x22, [sp, #32]\n"
        "    stp  x23, x24, [sp, #48]\n"
        "    stp  x25, x26, [sp, #64]\n"
        "    stp  x27, x28, [sp, #80]\n"
        "    stp  d8, d9, [sp, #96]\n"
        "    stp  d10, d11, [sp, #112]\n"
        "    stp  d12, d13, [sp, #128]\n"
        "    stp  d14, d15, [sp, #144]\n"
        "    adrp x9, e2e_saved\n"
        "    add  x9, x9, :lo12:e2e_saved\n"
        "    mov  x10, sp\n"
        "    stp  x0, x3, [x9]\n"
        "    str  x10, [x9, #16]\n"
        "    str  x10, [x2, #152]\n"
        "    mov  x11, x1\n"
        "    ldp  x19, x20, [x2, #0]\n"
        "    ldp  x21, x22, [x2, #16]\n"
        "    ldp  x23, x24, [x2, #32]\n"
        "    ldp  x25, x26, [x2, #48]\n"
        "    ldp  x27, x28, [x2, #64]\n"
        "    ldr  x29, [x2, #80]\n"
        "    ldp  d8, d9, [x2, #88]\n"
        "    ldp  d10, d11, [x2, #104]\n"
        "    ldp  d12, d13, [x2, #120]\n"
        "    ldp  d14, d15, [x2, #136]\n"
        "    ldr  x16, [x9]\n"
        "    ldp  x0, x1, [x11]\n"
        "    ldp  x2, x3, [x11, #16]\n"
        "    blr  x16\n"
        "    adrp x9, e2e_saved\n" // X9-X15 are the caller's to use
        "    add  x9, x9, :lo12:e2e_saved\n"
        "    ldr  x10, [x9, #8]\n"
        "    mov  x11, sp\n"
        "    str  x11, [x10, #152]\n"
        "    stp  x19, x20, [x10, #0]\n"
        "    stp  x21, x22, [x10, #16]\n"
        "    stp  x23, x24, [x10, #32]\n"
        "    stp  x25, x26, [x10, #48]\n"
        "    stp  x27, x28, [x10, #64]\n"
        "    str  x29, [x10, #80]\n"
        "    stp  d8, d9, [x10, #88]\n"
        "    stp  d10, d11, [x10, #104]\n"
        "    stp  d12, d13, [x10, #120]\n"
        "    stp  d14, d15, [x10, #136]\n"
        "    ldr  x11, [x9, #16]\n" // whatever the callee did to SP
        "    mov  sp, x11\n"
        "    ldp  d14, d15, [sp, #144]\n"
        "    ldp  d12, d13, [sp, #128]\n"
        "    ldp  d10, d11, [sp, #112]\n"
        "    ldp  d8, d9, [sp, #96]\n"
        "    ldp  x27, x28, [sp, #80]\n"
        "    ldp  x25, x26, [sp, #64]\n"
        "    ldp  x23, x24, [sp, #48]\n"
        "    ldp  x21, x22, [sp, #32]\n"
        "    ldp  x19, x20, [sp, #16]\n"
        "    ldp  x29, x30, [sp], #160\n"
        "    ret\n");

// Callees that break the convention one way each (see kBreaches).
extern "C" void ClobberX19() __asm__("e2e_clobber_x19");
extern "C" void ClobberX28() __asm__("e2e_clobber_x28");
extern "C" void ClobberFp() __asm__("e2e_clobber_fp");
extern "C" void ClobberD8() __asm__("e2e_clobber_d8");
extern "C" void ClobberD15() __asm__("e2e_clobber_d15");
extern "C" void ReturnWithSpMoved() __asm__("e2e_return_with_sp_moved");
extern "C" WORD ReturnSevenInTheLowPartOnly() __asm__("e2e_return_seven_in_the_low_part_only");
__asm__(".text\n"
        ".p2align 2\n"
        "e2e_clobber_x19:  mov  x19, #1\n"
        "                  ret\n"
        "e2e_clobber_x28:  mvn  x28, x28\n"
        "                  ret\n"
        "e2e_clobber_fp:   add  x29, x29, #16\n"
        "                  ret\n"
        "e2e_clobber_d8:   movi d8, #0\n"
        "                  ret\n"
        "e2e_clobber_d15:  fneg d15, d15\n"
        "                  ret\n"
        "e2e_return_with_sp_moved: sub sp, sp, #16\n" // as if it left a slot
        "                  ret\n"
        "e2e_return_seven_in_the_low_part_only: movk x0, #7\n"
        "                  ret\n");

// What the thunk leaves in X0 (the first argument's) for the callee to
// overwrite.
const ULONG64 DIRTY_RESULT = 0xDEADBEEFDEAD0000ULL;

// A pattern of its own in every register, so that a swap shows too.
RegisterFile MakePatterns()
{
    RegisterFile regs;
    for (int i = 0; i < 11; ++i)
        regs.rgqwGpr[i] = 0xC0DE5A5A00000000ULL | (0x01010101ULL * static_cast<ULONG64>(i + 1));
    for (int i = 0; i < 8; ++i)
        regs.rgqwFpr[i] = 0x3FF0A5A500000000ULL | (0x00010001ULL * static_cast<ULONG64>(i + 1));
    regs.qwSp = 0;
    return regs;
}

// The names of the registers that differ, in the thunk's order.
std::string DescribeBreaches(const RegisterFile &before, const RegisterFile &after)
{
    std::string strBreaches;
    for (int i = 0; i < 11; ++i) {
        if (before.rgqwGpr[i] != after.rgqwGpr[i])
            strBreaches += std::string(strBreaches.empty() ? "" : " ") + kGprNames[i];
    }
    for (int i = 0; i < 8; ++i) {
        if (before.rgqwFpr[i] != after.rgqwFpr[i])
            strBreaches += (strBreaches.empty() ? "D" : " D") + std::to_string(i + 8);
    }
    if (before.qwSp != after.qwSp)
        strBreaches += std::string(strBreaches.empty() ? "" : " ") + "SP";
    return strBreaches;
}

const BreachCase kBreaches[] = {
    {"X19", ClobberX19, "X19"}, {"X28", ClobberX28, "X28"}, {"Fp", ClobberFp, "FP"},
    {"D8", ClobberD8, "D8"},    {"D15", ClobberD15, "D15"}, {"Sp", ReturnWithSpMoved, "SP"},
};

// __try/__except, in C (guard_seh.c): clang's ARM64 SEH.
extern "C" BOOL CallGuardedSeh(FARPROC pfn, const ULONG64 *pqwArgs, GuardRecord *pRecord);
BOOL CallGuarded(FARPROC pfn, const ULONG64 *pqwArgs)
{
    return CallGuardedSeh(pfn, pqwArgs, &g_guard);
}

// Add is a leaf with no unwind entry (see the test below).
const char *const kLeafWithoutUnwindEntry = "Add";

#endif

#ifdef VORMELIND_E2E_ABI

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

INSTANTIATE_TEST_SUITE_P(Breaches, RegisterThunkTest, ::testing::ValuesIn(kBreaches), CaseName());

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

#endif // VORMELIND_E2E_ABI

// ---- Loading where the preferred base is taken ------------------------------
//
// A host may hold the module's preferred address already (a DLL of its own,
// a heap): the loader then moves the module, and it must answer as before.

struct Answers {
    int nAdd;
    unsigned long dwOsVer;
    unsigned short wSpVer;
    long lDxResult;
    unsigned long dwDxVer;
    std::string strDxVer;
};

Answers Ask(const Module &module)
{
    Answers answers;
    char szDxVer[VORMELIND_DX_TEXT_MAX] = "";
    answers.nAdd = module.pfnAdd(40, 2);
    answers.dwOsVer = module.pfnGetOSVer();
    answers.wSpVer = module.pfnGetSPVer();
    answers.lDxResult = module.pfnGetDXVer(&answers.dwDxVer, szDxVer, sizeof(szDxVer));
    answers.strDxVer = szDxVer;
    return answers;
}

// The preferred base and size of the image, from the file's own headers.
bool ReadPreferredPlace(ULONG_PTR *pulBase, SIZE_T *pcbImage)
{
    HANDLE hFile = CreateFileA(vormelind_test::ToWinePath(kDllPath).c_str(), GENERIC_READ,
                               FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    BYTE rgbHead[4096];
    DWORD cbRead = 0;
    const BOOL fRead = ReadFile(hFile, rgbHead, sizeof(rgbHead), &cbRead, NULL);
    CloseHandle(hFile);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (!fRead || cbRead < sizeof(dos))
        return false;
    memcpy(&dos, rgbHead, sizeof(dos));
    if (dos.e_lfanew < 0 || static_cast<DWORD>(dos.e_lfanew) + sizeof(nt) > cbRead)
        return false;
    memcpy(&nt, rgbHead + dos.e_lfanew, sizeof(nt));
    *pulBase = static_cast<ULONG_PTR>(nt.OptionalHeader.ImageBase);
    *pcbImage = nt.OptionalHeader.SizeOfImage;
    return nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR_MAGIC;
}

TEST(Relocation, AnswersAlikeWhenThePreferredBaseIsTaken)
{
    Answers atHome;
    {
        Module module;
        ASSERT_LOADED(module);
        atHome = Ask(module);
    }
    ASSERT_EQ(nullptr, GetModuleHandleA("Vormelind.dll")) << "the module is still loaded";

    ULONG_PTR ulBase = 0;
    SIZE_T cbImage = 0;
    ASSERT_TRUE(ReadPreferredPlace(&ulBase, &cbImage)) << "cannot read the headers of " << kDllPath;
    void *pReserved =
        VirtualAlloc(reinterpret_cast<void *>(ulBase), cbImage, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_EQ(reinterpret_cast<void *>(ulBase), pReserved)
        << "cannot reserve the preferred base, error " << GetLastError();
    Module module;
    const bool fLoaded = module.Load(kDllPath);
    Answers moved;
    if (fLoaded)
        moved = Ask(module);
    const ULONG_PTR ulLoadedAt = reinterpret_cast<ULONG_PTR>(module.Get());
    module.Unload();
    VirtualFree(pReserved, 0, MEM_RELEASE);

    ASSERT_TRUE(fLoaded) << "with its base taken the module did not load, error "
                         << module.GetLoadError();
    EXPECT_NE(ulBase, ulLoadedAt) << "loaded at its taken base";
    EXPECT_EQ(atHome.nAdd, moved.nAdd);
    EXPECT_EQ(atHome.dwOsVer, moved.dwOsVer);
    EXPECT_EQ(atHome.wSpVer, moved.wSpVer);
    EXPECT_EQ(atHome.lDxResult, moved.lDxResult);
    EXPECT_EQ(atHome.dwDxVer, moved.dwDxVer);
    EXPECT_EQ(atHome.strDxVer, moved.strDxVer);
}

// ---- Add --------------------------------------------------------------------

struct AddCase {
    const char *pszName;
    int nA;
    int nB;
    int nSum;
};

const AddCase kAdds[] = {
    {"MaxPlusOneWrapsToMin", 2147483647, 1, -2147483647 - 1},
    {"MinMinusOneWrapsToMax", -2147483647 - 1, -1, 2147483647},
    {"MaxPlusMaxIsMinusTwo", 2147483647, 2147483647, -2},
    {"MinusOnePlusOne", -1, 1, 0},
    {"FourPlusMinusSeven", 4, -7, -3},
};

class AddTest : public ::testing::TestWithParam<AddCase>
{
};

TEST_P(AddTest, WrapsInBothArgumentOrders)
{
    Module module;
    ASSERT_LOADED(module);
    EXPECT_EQ(GetParam().nSum, module.pfnAdd(GetParam().nA, GetParam().nB));
    EXPECT_EQ(GetParam().nSum, module.pfnAdd(GetParam().nB, GetParam().nA));
}

INSTANTIATE_TEST_SUITE_P(Add, AddTest, ::testing::ValuesIn(kAdds), CaseName());

// ---- Version resource -------------------------------------------------------

const WORD kLangTraditionalChinese = 0x0404;
const WORD kCodePageUnicode = 1200;

struct StringCase {
    const char *pszName; // the key
    const char *pszValue;
};

// In the order the table must have.
const StringCase kStrings[] = {
    {"FileDescription", "Vormelind DLL"},
    {"FileVersion", "1, 1, 0, 1"},
    {"InternalName", "Vormelind"},
    {"OriginalFilename", "Vormelind.DLL"},
    {"ProductName", "Vormelind Dynamic Link Library"},
    {"ProductVersion", "1, 1, 0, 1"},
};

// The module's version information, read back the way any program reads it.
std::vector<BYTE> ReadVersionInfo()
{
    Module module;
    char szPath[MAX_PATH] = "";
    if (!module.Load(kDllPath) || !GetModuleFileNameA(module.Get(), szPath, MAX_PATH))
        return std::vector<BYTE>();
    DWORD dwHandle = 0;
    const DWORD cbInfo = GetFileVersionInfoSizeA(szPath, &dwHandle);
    std::vector<BYTE> info(cbInfo);
    if (cbInfo == 0 || !GetFileVersionInfoA(szPath, 0, cbInfo, info.data()))
        info.clear();
    return info;
}

// The value under pszSubBlock, or an empty string when there is none.
std::string QueryValue(std::vector<BYTE> &info, const std::string &strSubBlock)
{
    void *pValue = nullptr;
    UINT cbValue = 0;
    if (!VerQueryValueA(info.data(), strSubBlock.c_str(), &pValue, &cbValue) || !pValue)
        return std::string();
    return std::string(static_cast<const char *>(pValue), cbValue);
}

TEST(VersionInfo, FixedPartIsOneOneZeroOneDll)
{
    std::vector<BYTE> info = ReadVersionInfo();
    ASSERT_FALSE(info.empty()) << "no version information in " << kDllPath;
    const std::string strFixed = QueryValue(info, "\\");
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), strFixed.size());
    VS_FIXEDFILEINFO ffi;
    memcpy(&ffi, strFixed.data(), sizeof(ffi));
    EXPECT_EQ(0xFEEF04BDu, ffi.dwSignature);
    EXPECT_EQ(0x00010001u, ffi.dwFileVersionMS);
    EXPECT_EQ(0x00000001u, ffi.dwFileVersionLS);
    EXPECT_EQ(0x00010001u, ffi.dwProductVersionMS);
    EXPECT_EQ(0x00000001u, ffi.dwProductVersionLS);
    EXPECT_EQ(0x3Fu, ffi.dwFileFlagsMask);
    EXPECT_EQ(0u, ffi.dwFileFlags);
    EXPECT_EQ(4u, ffi.dwFileOS);
    EXPECT_EQ(2u, ffi.dwFileType);
    EXPECT_EQ(0u, ffi.dwFileSubtype);
    EXPECT_EQ(0u, ffi.dwFileDateMS);
    EXPECT_EQ(0u, ffi.dwFileDateLS);
}

class VersionStringTest : public ::testing::TestWithParam<StringCase>
{
};

TEST_P(VersionStringTest, ReadsBackUnderTraditionalChineseUnicodeTable)
{
    std::vector<BYTE> info = ReadVersionInfo();
    ASSERT_FALSE(info.empty()) << "no version information in " << kDllPath;
    std::string strValue =
        QueryValue(info, std::string("\\StringFileInfo\\040404b0\\") + GetParam().pszName);
    strValue.resize(strnlen(strValue.c_str(), strValue.size()));
    EXPECT_EQ(GetParam().pszValue, strValue);
}

INSTANTIATE_TEST_SUITE_P(VersionInfo, VersionStringTest, ::testing::ValuesIn(kStrings), CaseName());

TEST(VersionInfo, OneTranslationTraditionalChineseUnicode)
{
    std::vector<BYTE> info = ReadVersionInfo();
    ASSERT_FALSE(info.empty()) << "no version information in " << kDllPath;
    const std::string strTranslation = QueryValue(info, "\\VarFileInfo\\Translation");
    ASSERT_EQ(4u, strTranslation.size()) << "exactly one language/code page pair";
    WORD rgwPair[2];
    memcpy(rgwPair, strTranslation.data(), sizeof(rgwPair));
    EXPECT_EQ(kLangTraditionalChinese, rgwPair[0]);
    EXPECT_EQ(kCodePageUnicode, rgwPair[1]);
}

// ---- The raw resource -------------------------------------------------------
//
// The version functions answer by key and hide both the language tag of the
// resource and the order of the string table, so those are read from the
// resource itself.

struct ResourceTag {
    std::string strType;
    std::string strName;
    WORD wLanguage;
};

std::string DescribeResourceId(LPCSTR pszId)
{
    if (IS_INTRESOURCE(pszId))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(pszId));
    return pszId;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR pszType, LPCSTR pszName, WORD wLanguage,
                              LONG_PTR lParam)
{
    reinterpret_cast<std::vector<ResourceTag> *>(lParam)->push_back(
        {DescribeResourceId(pszType), DescribeResourceId(pszName), wLanguage});
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE hModule, LPCSTR pszType, LPSTR pszName, LONG_PTR lParam)
{
    EnumResourceLanguagesA(hModule, pszType, pszName, CollectLanguage, lParam);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE hModule, LPSTR pszType, LONG_PTR lParam)
{
    EnumResourceNamesA(hModule, pszType, CollectName, lParam);
    return TRUE;
}

TEST(VersionResource, EveryResourceIsTaggedTraditionalChinese)
{
    Module module;
    ASSERT_LOADED_AS_DATA(module);
    std::vector<ResourceTag> tags;
    EnumResourceTypesA(module.Get(), CollectType, reinterpret_cast<LONG_PTR>(&tags));

    int cVersion = 0;
    for (const ResourceTag &tag : tags) {
        EXPECT_EQ(kLangTraditionalChinese, tag.wLanguage)
            << "resource " << tag.strType << "/" << tag.strName;
        if (tag.strType == "#16")
            ++cVersion;
    }
    EXPECT_EQ(1, cVersion) << "one version resource";
    EXPECT_NE(nullptr, FindResourceExA(module.Get(), MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1),
                                       kLangTraditionalChinese))
        << "version resource 1 in language 0x0404";
}

TEST(VersionResource, StringTableHoldsTheSixEntriesInOrder)
{
    Module module;
    ASSERT_LOADED_AS_DATA(module);
    HRSRC hResource = FindResourceExA(module.Get(), MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1),
                                      kLangTraditionalChinese);
    ASSERT_NE(nullptr, hResource);
    const DWORD cbResource = SizeofResource(module.Get(), hResource);
    const BYTE *pbResource =
        static_cast<const BYTE *>(LockResource(LoadResource(module.Get(), hResource)));
    ASSERT_NE(nullptr, pbResource);

    vormelind_test::VersionBlock root;
    ASSERT_TRUE(vormelind_test::ParseVersionBlock(pbResource, cbResource, 0, &root))
        << "malformed resource";
    EXPECT_EQ("VS_VERSION_INFO", root.strKey);
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), root.strValue.size());

    const vormelind_test::VersionBlock *pStrings =
        vormelind_test::FindChild(root, "StringFileInfo");
    ASSERT_NE(nullptr, pStrings);
    ASSERT_EQ(1u, pStrings->children.size()) << "one string table";
    const vormelind_test::VersionBlock &table = pStrings->children[0];
    EXPECT_EQ("040404b0", table.strKey);
    ASSERT_EQ(sizeof(kStrings) / sizeof(kStrings[0]), table.children.size());
    for (size_t i = 0; i < table.children.size(); ++i) {
        EXPECT_EQ(kStrings[i].pszName, table.children[i].strKey) << "entry " << i;
        EXPECT_EQ(kStrings[i].pszValue, table.children[i].strValue) << "entry " << i;
    }

    const vormelind_test::VersionBlock *pVars = vormelind_test::FindChild(root, "VarFileInfo");
    ASSERT_NE(nullptr, pVars);
    ASSERT_EQ(1u, pVars->children.size());
    EXPECT_EQ("Translation", pVars->children[0].strKey);
    EXPECT_EQ(std::string("\x04\x04\xB0\x04", 4), pVars->children[0].strValue);
}

} // namespace
