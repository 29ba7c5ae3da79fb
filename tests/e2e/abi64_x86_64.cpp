// The x86-64 thunks of abi64_test.cpp (see abi64.h).
#include <string.h>

#include "abi64.h"

namespace vormelind_e2e
{

GuardRecord g_guard;

const char *const kGprNames[8] = {"RBX", "RBP", "RDI", "RSI", "R12", "R13", "R14", "R15"};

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
        ".globl e2e_return_seven_in_the_low_part_only\n"
        "e2e_return_seven_in_the_low_part_only: movw $7, %ax\n"
        "                   ret\n");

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
const size_t kBreachCount = sizeof(kBreaches) / sizeof(kBreaches[0]);

extern "C" LONG GuardFilter(EXCEPTION_POINTERS *pPointers, void *) __asm__("e2e_guard_filter");
extern "C" LONG GuardFilter(EXCEPTION_POINTERS *pPointers, void *)
{
    g_guard.dwCode = pPointers->ExceptionRecord->ExceptionCode;
    g_guard.pAddress = pPointers->ExceptionRecord->ExceptionAddress;
    return EXCEPTION_EXECUTE_HANDLER;
}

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

} // namespace vormelind_e2e
