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

// Where the loader's sizes sit: SizeOfHeaders in the optional header (at the
// same place in PE32 and PE32+), and a section header's SizeOfRawData and
// PointerToRawData; the unit tests hold them against the system's headers.
const DWORD c_ibSizeOfHeaders = 60;
const DWORD c_cbSectionHeader = 40;
const DWORD c_ibSizeOfRawData = 16;
const DWORD c_ibPointerToRawData = 20;

// The file header and the offset of the "PE\0\0" signature before it.
// TFile offers ReadAt(ibOffset, pvBuffer, cbBuffer), true when all cbBuffer
// bytes at that offset were read.
template <class TFile>
PeRead ReadPeFileHeader(TFile &file, DWORD *pibPe, IMAGE_FILE_HEADER *pHeader)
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
    if (!file.ReadAt(ibPe + sizeof(dwSignature), pHeader, sizeof(*pHeader)))
        return PeReadTooShort;
    *pibPe = ibPe;
    return PeReadMachine;
}

template <class TFile> PeRead ReadPeMachine(TFile &file, WORD *pwMachine)
{
    DWORD ibPe = 0;
    IMAGE_FILE_HEADER header = {};
    PeRead read = ReadPeFileHeader(file, &ibPe, &header);
    if (read == PeReadMachine)
        *pwMachine = header.Machine;
    return read;
}

// Whether the file ends before what its headers describe: the optional
// header and the section table, SizeOfHeaders, and each section's raw data.
// *pcbDescribed is the least size a whole file has. False, and *pcbDescribed
// 0, when the file header cannot be read (ReadPeMachine says why).
template <class TFile> bool IsPeCutShort(TFile &file, unsigned long long *pcbDescribed)
{
    *pcbDescribed = 0;
    DWORD ibPe = 0;
    IMAGE_FILE_HEADER header = {};
    if (ReadPeFileHeader(file, &ibPe, &header) != PeReadMachine)
        return false;
    const unsigned long long ibOptional = ibPe + 4ULL + sizeof(header);
    const unsigned long long ibSections = ibOptional + header.SizeOfOptionalHeader;
    unsigned long long cbDescribed =
        ibSections + header.NumberOfSections * 1ULL * c_cbSectionHeader;
    DWORD cbHeaders = 0;
    if (header.SizeOfOptionalHeader >= c_ibSizeOfHeaders + sizeof(cbHeaders) &&
        file.ReadAt(static_cast<DWORD>(ibOptional + c_ibSizeOfHeaders), &cbHeaders,
                    sizeof(cbHeaders)) &&
        cbHeaders > cbDescribed)
        cbDescribed = cbHeaders;
    // Every offset here is below 2^28 + 2^16 + 2^22 + 64, far inside a DWORD.
    for (WORD iSection = 0; iSection < header.NumberOfSections; ++iSection) {
        const DWORD ibSection = static_cast<DWORD>(ibSections + iSection * c_cbSectionHeader);
        DWORD rgdw[2] = {}; // SizeOfRawData, PointerToRawData
        if (!file.ReadAt(ibSection + c_ibSizeOfRawData, rgdw, sizeof(rgdw)))
            break; // the section table itself is cut: cbDescribed covers it
        if (rgdw[0] > 0 && rgdw[1] + 1ULL * rgdw[0] > cbDescribed)
            cbDescribed = rgdw[1] + 1ULL * rgdw[0];
    }
    *pcbDescribed = cbDescribed;
    BYTE bLast = 0;
    return cbDescribed > 0xFFFFFFFFULL ||
           !file.ReadAt(static_cast<DWORD>(cbDescribed - 1), &bLast, sizeof(bLast));
}

// What the probe adds to the message of a module it could not load, when
// the module is built for another machine than the probe: "; it is a 64-bit
// (x86-64) DLL and this probe is 32-bit: take the probe from the win64 kit".
// Empty for a module of the probe's own machine; cut to fit cchNote, and
// nothing written when cchNote is 0.
void FormatMachineNote(WORD wMachine, WORD wOwnMachine, char *pszNote, size_t cchNote);

// The same for a module whose file is cut short (IsPeCutShort): that it is,
// and to copy it again; for a module of another machine also which probe
// loads the whole file, where a kit has one. Cut to fit cchNote, and nothing
// written when cchNote is 0.
void FormatCutNote(WORD wMachine, WORD wOwnMachine, unsigned long long cbDescribed, char *pszNote,
                   size_t cchNote);

} // namespace vormelind_probe
