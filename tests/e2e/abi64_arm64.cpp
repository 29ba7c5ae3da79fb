// The ARM64 thunks of abi64_test.cpp (see abi64.h).
#include <string.h>

#include "abi64.h"

namespace vormelind_e2e
{

// Implements the ARM64 side of the register and exception tests: one assembly thunk, callees that
// deliberately break the convention, and the C++ that fills and compares register snapshots. A
// test takes patterns from MakePatterns, passes them through the thunk, and hands both snapshots
// to DescribeBreaches, whose text must equal the matching kBreaches entry, or be empty for a
// well-behaved export. The thunk keeps its state in one static block, so calls to it must not nest
// or overlap. Guarded calls share g_guard in the same way.
GuardRecord g_guard;

// Indexed like rgqwGpr, so the order must match the thunk's stores: X19 at 0, FP at 10.
const char *const kGprNames[11] = {"X19", "X20", "X21", "X22", "X23", "X24",
                                   "X25", "X26", "X27", "X28", "FP"};

// The offsets from X2 and X10 are those of RegisterFile: 88 for D8, 152 for SP. pfn moves to X16
// and pqwArgs to X11 because loading X0-X3 overwrites the registers they came in. SP is stored in
// *pAfter before it is reset, and reset before the epilogue, which reads the caller's registers
// relative to it.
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
// D8 and D15 are the two ends of the checked range, so an offset slip at either end shows.
extern "C" void ClobberD8() __asm__("e2e_clobber_d8");
extern "C" void ClobberD15() __asm__("e2e_clobber_d15");
// SP comes back 16 bytes lower, which keeps it 16-byte aligned.
extern "C" void ReturnWithSpMoved() __asm__("e2e_return_with_sp_moved");
// Each change is certain to alter its pattern: 1 and 0 match none, and fneg flips the sign bit.
// movk replaces only bits 0-15, so 0xDEADBEEFDEAD0000 becomes 0xDEADBEEFDEAD0007.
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
        ".globl e2e_return_seven_in_the_low_part_only\n"
        "e2e_return_seven_in_the_low_part_only: movk x0, #7\n"
        "                  ret\n");

RegisterFile MakePatterns()
{
    RegisterFile regs;
    // The largest product, 0x01010101 * 11 = 0x0B0B0B0B, stays within the low 32 bits, so the OR
    // leaves the upper half intact.
    for (int i = 0; i < 11; ++i)
        regs.rgqwGpr[i] = 0xC0DE5A5A00000000ULL | (0x01010101ULL * static_cast<ULONG64>(i + 1));
    for (int i = 0; i < 8; ++i)
        regs.rgqwFpr[i] = 0x3FF0A5A500000000ULL | (0x00010001ULL * static_cast<ULONG64>(i + 1));
    // A placeholder: the thunk writes the real SP into *pBefore.
    regs.qwSp = 0;
    return regs;
}

// Returns names separated by single spaces, such as "X19 D8 SP", or an empty string when nothing
// differs.
std::string DescribeBreaches(const RegisterFile &before, const RegisterFile &after)
{
    std::string strBreaches;
    for (int i = 0; i < 11; ++i) {
        if (before.rgqwGpr[i] != after.rgqwGpr[i])
            strBreaches += std::string(strBreaches.empty() ? "" : " ") + kGprNames[i];
    }
    // Compared as integers, so a changed sign bit counts; index 7 gives D15.
    for (int i = 0; i < 8; ++i) {
        if (before.rgqwFpr[i] != after.rgqwFpr[i])
            strBreaches += (strBreaches.empty() ? "D" : " D") + std::to_string(i + 8);
    }
    if (before.qwSp != after.qwSp)
        strBreaches += std::string(strBreaches.empty() ? "" : " ") + "SP";
    return strBreaches;
}

// The third field must match DescribeBreaches's spelling exactly.
const BreachCase kBreaches[] = {
    {"X19", ClobberX19, "X19"}, {"X28", ClobberX28, "X28"}, {"Fp", ClobberFp, "FP"},
    {"D8", ClobberD8, "D8"},    {"D15", ClobberD15, "D15"}, {"Sp", ReturnWithSpMoved, "SP"},
};
// Computed here because the header declares the array without a size.
const size_t kBreachCount = sizeof(kBreaches) / sizeof(kBreaches[0]);

// __try/__except, in C (guard_seh.c): clang's ARM64 SEH.
extern "C" BOOL CallGuardedSeh(FARPROC pfn, const ULONG64 *pqwArgs, GuardRecord *pRecord);
// Does not clear g_guard, so callers reset it first to avoid reading an earlier fault.
extern "C" BOOL CallGuarded(FARPROC pfn, const ULONG64 *pqwArgs)
{
    return CallGuardedSeh(pfn, pqwArgs, &g_guard);
}

// Add is a leaf with no unwind entry (see the test below).
const char *const kLeafWithoutUnwindEntry = "Add";

} // namespace vormelind_e2e
