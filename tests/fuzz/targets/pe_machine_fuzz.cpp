// The probe's PE header reader over any bytes as the file: a machine or one
// of the named refusals, whether the file is cut short and the size its
// headers describe, and no read outside what the file seam returned. Then
// the notes for that machine, into a buffer of any size.
#include "pe_machine.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace
{

// The file seam: the input's bytes, each read copied into a buffer of
// exactly the size asked for, so a read beyond what the seam returned shows.
class BytesFile
{
public:
    explicit BytesFile(const std::vector<unsigned char> &rgb) : m_rgb(rgb) {}

    bool ReadAt(DWORD ibOffset, void *pvBuffer, DWORD cbBuffer)
    {
        if (ibOffset > m_rgb.size() || cbBuffer > m_rgb.size() - ibOffset)
            return false;
        memcpy(pvBuffer, m_rgb.data() + ibOffset, cbBuffer);
        return true;
    }

private:
    const std::vector<unsigned char> &m_rgb;
};

WORD ReadWord(const std::vector<unsigned char> &rgb, size_t ib)
{
    return static_cast<WORD>(rgb[ib] | (rgb[ib + 1] << 8));
}

// What the headers say, read here on their own: the expected answer.
vormelind_probe::PeRead ExpectRead(const std::vector<unsigned char> &rgb, WORD *pwMachine)
{
    using namespace vormelind_probe;
    if (rgb.size() < 64)
        return PeReadTooShort;
    if (ReadWord(rgb, 0) != 0x5A4D)
        return PeReadNotMz;
    const uint32_t uLfanew = ReadWord(rgb, 60) | (static_cast<uint32_t>(ReadWord(rgb, 62)) << 16);
    const int32_t ibPe = static_cast<int32_t>(uLfanew);
    if (ibPe < 64 || ibPe > c_ibPeHeaderMax)
        return PeReadBadOffset;
    const size_t ib = static_cast<size_t>(ibPe);
    if (rgb.size() < ib + 4)
        return PeReadBadOffset;
    if (memcmp(rgb.data() + ib, "PE\0\0", 4) != 0)
        return PeReadNoPe;
    if (rgb.size() < ib + 4 + 20)
        return PeReadTooShort;
    *pwMachine = ReadWord(rgb, ib + 4);
    return PeReadMachine;
}

uint32_t ReadDword(const std::vector<unsigned char> &rgb, size_t ib)
{
    return ReadWord(rgb, ib) | (static_cast<uint32_t>(ReadWord(rgb, ib + 2)) << 16);
}

// The least size of a whole file with these headers, read here on its own:
// the section table, SizeOfHeaders where the optional header holds it, and
// the raw data of every section whose header the file holds.
unsigned long long ExpectDescribed(const std::vector<unsigned char> &rgb)
{
    const size_t ibPe = ReadDword(rgb, 60);
    const size_t cSections = ReadWord(rgb, ibPe + 6);
    const size_t cbOptional = ReadWord(rgb, ibPe + 20);
    const size_t ibTable = ibPe + 24 + cbOptional;
    unsigned long long cbDescribed = ibTable + 40 * cSections;
    if (cbOptional >= 64 && rgb.size() >= ibPe + 24 + 64)
        cbDescribed = std::max<unsigned long long>(cbDescribed, ReadDword(rgb, ibPe + 24 + 60));
    for (size_t i = 0; i < cSections && ibTable + 40 * i + 24 <= rgb.size(); ++i) {
        const unsigned long long cbRaw = ReadDword(rgb, ibTable + 40 * i + 16);
        if (cbRaw > 0)
            cbDescribed = std::max(cbDescribed, ReadDword(rgb, ibTable + 40 * i + 20) + cbRaw);
    }
    return cbDescribed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    using namespace vormelind_probe;
    FuzzedDataProvider data(pbData, cbData);
    const WORD wOwnMachine = data.ConsumeIntegral<WORD>();
    const size_t cchNote = data.ConsumeIntegralInRange<size_t>(0, 300);
    const std::vector<unsigned char> rgbFile = data.ConsumeRemainingBytes<unsigned char>();

    BytesFile file(rgbFile);
    WORD wMachine = 0x1234;
    const PeRead read = ReadPeMachine(file, &wMachine);
    WORD wExpected = 0x1234;
    if (read != ExpectRead(rgbFile, &wExpected) || wMachine != wExpected)
        abort();

    // Cut short exactly when the file is smaller than its headers describe.
    unsigned long long cbDescribed = 7;
    const bool fCut = IsPeCutShort(file, &cbDescribed);
    if (read != PeReadMachine) {
        if (fCut || cbDescribed != 0)
            abort();
    } else if (cbDescribed != ExpectDescribed(rgbFile) || fCut != (cbDescribed > rgbFile.size())) {
        abort();
    }

    // The notes fit their buffer and end in its terminator; no machine note
    // for the own machine, and a cut note always.
    std::vector<char> rgchNote(cchNote);
    FormatMachineNote(wMachine, wOwnMachine, rgchNote.data(), cchNote);
    if (cchNote > 0) {
        if (!memchr(rgchNote.data(), '\0', cchNote))
            abort();
        if (wMachine == wOwnMachine && rgchNote[0] != '\0')
            abort();
    }
    std::vector<char> rgchCut(cchNote);
    FormatCutNote(wMachine, wOwnMachine, cbDescribed, rgchCut.data(), cchNote);
    if (cchNote > 0 && (!memchr(rgchCut.data(), '\0', cchNote) || (cchNote > 1 && !rgchCut[0])))
        abort();
    return 0;
}
