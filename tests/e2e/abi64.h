// What the x86-64 and ARM64 modules' register and exception tests
// (abi64_test.cpp) need of each processor's thunks (abi64_x86_64.cpp,
// abi64_arm64.cpp). Each processor has one convention, whose callee-saved
// registers every export must keep; a thunk per processor fills them,
// calls, and compares.
#ifndef VORMELIND_E2E_ABI64_H
#define VORMELIND_E2E_ABI64_H

#include <stddef.h>
#include <windows.h>

#include <string>

namespace vormelind_e2e
{

inline FARPROC AsProc(void (*pfn)())
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(pfn));
}

// A callee that breaks the convention one way, and the breach the thunk
// must name.
struct BreachCase {
    const char *pszName;
    void (*pfn)();
    const char *pszBreaches;
};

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
#endif

extern "C" ULONG64
CallCheckingRegisters(FARPROC pfn, const ULONG64 *pqwArgs, RegisterFile *pBefore,
                      RegisterFile *pAfter) __asm__("e2e_call_checking_registers");

// What the thunk leaves in the result register (on ARM64 the first
// argument's) for the callee to overwrite.
const ULONG64 DIRTY_RESULT = 0xDEADBEEFDEAD0000ULL;

// Sets the low 16 bits of the result register alone.
extern "C" WORD ReturnSevenInTheLowPartOnly() __asm__("e2e_return_seven_in_the_low_part_only");

// A pattern of its own in every register, so that a swap shows too.
RegisterFile MakePatterns();
// The names of the registers that differ, in the thunk's order.
std::string DescribeBreaches(const RegisterFile &before, const RegisterFile &after);

// One callee for each kind of breach.
extern const BreachCase kBreaches[];
extern const size_t kBreachCount;

// ---- Exceptions ------------------------------------------------------------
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
extern GuardRecord g_guard;

extern "C" BOOL CallGuarded(FARPROC pfn, const ULONG64 *pqwArgs) __asm__("e2e_call_guarded");

// The one export that needs no unwind entry, or "".
extern const char *const kLeafWithoutUnwindEntry;

} // namespace vormelind_e2e

#endif
