// Which processor a PE file is built for, read from its headers: the DOS
// header's "MZ" and e_lfanew, then the "PE\0\0" signature and the file
// header's Machine field behind it. A probe refused a module can then say
// that it is one of another machine, and which kit has the probe for it.
#pragma once

#include <stddef.h>
#include <windows.h>

namespace vormelind_probe
{

enum PeRead {
    PeReadMachine,   // the machine field was read
    PeReadTooShort,  // the file ends inside the DOS header or the file header
    PeReadNotMz,     // no "MZ": not a module at all
    PeReadBadOffset, // e_lfanew points before the DOS header's end or past the file
    PeReadNoPe,      // no "PE\0\0" where e_lfanew points
};

// The machine this code itself is built for.
#if defined(_M_ARM64) || defined(__aarch64__)
const WORD c_wOwnMachine = IMAGE_FILE_MACHINE_ARM64;
#elif defined(_WIN64)
const WORD c_wOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
const WORD c_wOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif

// e_lfanew beyond this is no header a loader would take.
const LONG c_ibPeHeaderMax = 0x10000000;

// TFile offers ReadAt(ibOffset, pvBuffer, cbBuffer), true when all cbBuffer
// bytes at that offset were read.
template <class TFile> PeRead ReadPeMachine(TFile &file, WORD *pwMachine)
{
    IMAGE_DOS_HEADER dos = {};
    if (!file.ReadAt(0, &dos, sizeof(dos)))
        return PeReadTooShort;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE)
        return PeReadNotMz;
    if (dos.e_lfanew < static_cast<LONG>(sizeof(dos)) || dos.e_lfanew > c_ibPeHeaderMax)
        return PeReadBadOffset;
    DWORD ibPe = static_cast<DWORD>(dos.e_lfanew);
    DWORD dwSignature = 0;
    if (!file.ReadAt(ibPe, &dwSignature, sizeof(dwSignature)))
        return PeReadBadOffset;
    if (dwSignature != IMAGE_NT_SIGNATURE)
        return PeReadNoPe;
    IMAGE_FILE_HEADER header = {};
    if (!file.ReadAt(ibPe + sizeof(dwSignature), &header, sizeof(header)))
        return PeReadTooShort;
    *pwMachine = header.Machine;
    return PeReadMachine;
}

// What the probe adds to the message of a module it could not load, when
// the module is built for another machine than the probe: "; it is a 64-bit
// (x86-64) DLL and this probe is 32-bit: take the probe from the win64 kit".
// Empty for a module of the probe's own machine; cut to fit cchNote, and
// nothing written when cchNote is 0.
void FormatMachineNote(WORD wMachine, WORD wOwnMachine, char *pszNote, size_t cchNote);

} // namespace vormelind_probe
