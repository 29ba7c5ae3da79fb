/*
 * Words the remark about a module built for another processor, from a table that gives each known
 * machine its name, its short form and its kit. Both machines are looked up in the same table, and
 * either may be absent from it, so the wording falls back step by step.
 */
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

} // namespace

void FormatMachineNote(WORD wMachine, WORD wOwnMachine, char *pszNote, size_t cchNote)
{
    if (cchNote == 0)
        return;
    // Emptied before the comparison, so that a caller can append the note without checking whether
    // one was made.
    pszNote[0] = '\0';
    if (wMachine == wOwnMachine)
        return;
    const MachineName *pOwn = FindMachine(wOwnMachine);
    const char *pszOwnBits = pOwn ? pOwn->pszBits : "of another machine";
    const MachineName *pMachine = FindMachine(wMachine);
    // A machine without a row is shown by number, one without a kit gets no advice: an ARMNT
    // module and an AMD64 probe give "; it is an ARM (Thumb-2) DLL and this probe is 64-bit".
    if (!pMachine)
        snprintf(pszNote, cchNote, "; it is a DLL for machine 0x%04X and this probe is %s",
                 wMachine, pszOwnBits);
    else if (pMachine->pszKit)
        snprintf(pszNote, cchNote,
                 "; it is %s DLL and this probe is %s: take the probe from the %s kit",
                 pMachine->pszName, pszOwnBits, pMachine->pszKit);
    else
        snprintf(pszNote, cchNote, "; it is %s DLL and this probe is %s", pMachine->pszName,
                 pszOwnBits);
}

} // namespace vormelind_probe
