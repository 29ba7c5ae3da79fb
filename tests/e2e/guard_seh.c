/* CallGuardedSeh for the ARM64 host of e2e.dll: pfn called with four
 * arguments inside __try/__except, whose scope table the runtime's
 * __C_specific_handler reads, as on x86-64. The filter records the exception
 * in *pRecord and asks for the handler. Built with clang -fms-extensions. */
#include <windows.h>

typedef ULONG64(__cdecl *GUARDED_FN)(ULONG64, ULONG64, ULONG64, ULONG64);

/* As GuardRecord of dll_test.cpp. */
typedef struct GuardRecord {
    DWORD dwCode;
    const void *pAddress;
} GuardRecord;

static LONG RecordFault(EXCEPTION_POINTERS *pPointers, GuardRecord *pRecord)
{
    pRecord->dwCode = pPointers->ExceptionRecord->ExceptionCode;
    pRecord->pAddress = pPointers->ExceptionRecord->ExceptionAddress;
    return EXCEPTION_EXECUTE_HANDLER;
}

BOOL CallGuardedSeh(FARPROC pfn, const ULONG64 *pqwArgs, GuardRecord *pRecord)
{
    GUARDED_FN pfnGuarded = (GUARDED_FN)(void (*)(void))pfn;
    __try {
        pfnGuarded(pqwArgs[0], pqwArgs[1], pqwArgs[2], pqwArgs[3]);
    } __except (RecordFault(GetExceptionInformation(), pRecord)) {
        return TRUE;
    }
    return FALSE;
}
