#include "pe_machine.h"

#include <algorithm>
#include <iterator>
#include <stdio.h>

namespace vormelind_probe
{

namespace
{

struct MachineName {
    WORD wMachine;
    const char *pszName; // as in "it is a 64-bit (x86-64) DLL"
    const char *pszBits; // as in "this probe is 64-bit"
    const char *pszKit;  // the kit whose probe loads such a DLL; null: none
};

const MachineName c_rgMachines[] = {
    {IMAGE_FILE_MACHINE_I386, "a 32-bit (x86)", "32-bit", "win32"},
    {IMAGE_FILE_MACHINE_AMD64, "a 64-bit (x86-64)", "64-bit", "win64"},
    {IMAGE_FILE_MACHINE_ARM64, "an ARM64", "ARM64", "arm64"},
    {IMAGE_FILE_MACHINE_ARMNT, "an ARM (Thumb-2)", "ARM", nullptr},
    {IMAGE_FILE_MACHINE_IA64, "an Itanium (IA-64)", "IA-64", nullptr},
};

const MachineName *FindMachine(WORD wMachine)
{
    const MachineName *pMachine = std::find_if(
        std::begin(c_rgMachines), std::end(c_rgMachines),
        [wMachine](const MachineName &machine) { return machine.wMachine == wMachine; });
    return pMachine != std::end(c_rgMachines) ? pMachine : nullptr;
}

// "it is a 64-bit (x86-64) DLL and this probe is 32-bit", and where a kit
// has a probe for it the advice, the kit's name between its two halves.
void FormatMachineClause(WORD wMachine, WORD wOwnMachine, const char *pszAdviceBefore,
                         const char *pszAdviceAfter, char *pszOut, size_t cchOut)
{
    const MachineName *pOwn = FindMachine(wOwnMachine);
    const char *pszOwnBits = pOwn ? pOwn->pszBits : "of another machine";
    const MachineName *pMachine = FindMachine(wMachine);
    int cch = pMachine
                  ? snprintf(pszOut, cchOut, "it is %s DLL and this probe is %s", pMachine->pszName,
                             pszOwnBits)
                  : snprintf(pszOut, cchOut, "it is a DLL for machine 0x%04X and this probe is %s",
                             wMachine, pszOwnBits);
    if (pMachine && pMachine->pszKit && cch >= 0 && static_cast<size_t>(cch) < cchOut)
        snprintf(pszOut + cch, cchOut - cch, "%s%s%s", pszAdviceBefore, pMachine->pszKit,
                 pszAdviceAfter);
}

} // namespace

void FormatMachineNote(WORD wMachine, WORD wOwnMachine, char *pszNote, size_t cchNote)
{
    if (cchNote == 0)
        return;
    pszNote[0] = '\0';
    if (wMachine == wOwnMachine)
        return;
    char szClause[160];
    FormatMachineClause(wMachine, wOwnMachine, ": take the probe from the ", " kit", szClause,
                        sizeof(szClause));
    snprintf(pszNote, cchNote, "; %s", szClause);
}

void FormatCutNote(WORD wMachine, WORD wOwnMachine, unsigned long long cbDescribed, char *pszNote,
                   size_t cchNote)
{
    if (cchNote == 0)
        return;
    // The size in decimal without the C library's 64-bit formats, which
    // older msvcrt versions lack.
    char szSize[24];
    size_t ich = sizeof(szSize) - 1;
    szSize[ich] = '\0';
    do {
        szSize[--ich] = static_cast<char>('0' + cbDescribed % 10);
        cbDescribed /= 10;
    } while (cbDescribed > 0 && ich > 0);
    char szClause[160] = "";
    if (wMachine != wOwnMachine)
        FormatMachineClause(wMachine, wOwnMachine, ", so load the whole file with the ",
                            " kit's probe", szClause, sizeof(szClause));
    snprintf(pszNote, cchNote,
             "; the file is cut short: its headers describe %s bytes, more than it holds: copy it "
             "again, whole%s%s",
             szSize + ich, szClause[0] ? "; " : "", szClause);
}

} // namespace vormelind_probe
