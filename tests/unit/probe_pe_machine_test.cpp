// The machine field of a PE file, read through a scripted file, and the
// words the probe adds for a module of another machine.
#include "pe_machine.h"
#include "probe_support.h"

#include <vector>

namespace
{

using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_probe::PeRead;

// The file's bytes; every read is logged by its offset.
struct FakeFile {
    // Also sets the file's end: a read that reaches past the last byte fails.
    std::vector<BYTE> bytes;
    std::vector<DWORD> reads;

    // All or nothing: a read that does not fit whole copies no bytes. It is logged before the
    // check, so failed reads count in cReads too.
    bool ReadAt(DWORD ibOffset, void *pvBuffer, DWORD cbBuffer)
    {
        reads.push_back(ibOffset);
        // The first test keeps the unsigned subtraction from wrapping: with 120 bytes and offset
        // 128 the difference would be huge and the read would seem to fit. With 130 bytes the
        // second test decides, as 2 bytes are left and the signature needs 4.
        if (ibOffset > bytes.size() || bytes.size() - ibOffset < cbBuffer)
            return false;
        memcpy(pvBuffer, bytes.data() + ibOffset, cbBuffer);
        return true;
    }
};

// A file of cbFile bytes: "MZ" (or what pszMagic says), e_lfanew, and at
// that offset the signature and the machine.
std::vector<BYTE> MakeFile(size_t cbFile, const char *pszMagic, LONG ibPe, const char *pszSignature,
                           WORD wMachine)
{
    // Built with 512 spare bytes, so the headers can be written at their places even for a file of
    // 0 bytes; the resize below then cuts it.
    std::vector<BYTE> bytes(cbFile + 512, 0);
    memcpy(bytes.data(), pszMagic, 2);
    memcpy(bytes.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), &ibPe, sizeof(ibPe));
    // Other offsets are only stored in e_lfanew. Below 64 the signature would overwrite the DOS
    // header or land before the buffer, and a huge offset would land far behind it.
    if (ibPe >= 64 && ibPe < 256) {
        memcpy(bytes.data() + ibPe, pszSignature, 4);
        memcpy(bytes.data() + ibPe + 4 + offsetof(IMAGE_FILE_HEADER, Machine), &wMachine,
               sizeof(wMachine));
    }
    // Cuts headers off where the row wants it. With 0x90 bytes the signature at 0x80 is whole, but
    // the 20 bytes of the file header from 0x84 on are not, hence "FileHeaderCut".
    bytes.resize(cbFile);
    return bytes;
}

// Both zeros belong to the signature, so it is copied by its size of 4 and never by string length,
// which would be 2.
const char PE[] = "PE\0\0";
const WORD I386 = IMAGE_FILE_MACHINE_I386;
const WORD AMD64 = IMAGE_FILE_MACHINE_AMD64;
const WORD ARM64 = IMAGE_FILE_MACHINE_ARM64;

struct PeCase {
    const char *pszName;
    size_t cbFile;
    const char *pszMagic;
    LONG ibPe;
    const char *pszSignature;
    WORD wMachine;
    PeRead expected;
    // One read for the DOS header, a second for the signature, a third for the file header. An
    // offset that is negative, huge or inside the DOS header must be refused after the first.
    size_t cReads; // reads made: none beyond what the headers allow
};

// clang-format off
const PeCase kPeCases[] = {
    // name                 size  magic  e_lfanew    signature  machine  result                            reads
    {"Empty",               0,    "MZ",  0x80,       PE,        I386,    vormelind_probe::PeReadTooShort,  1},
    {"CutInDosHeader",      63,   "MZ",  0x80,       PE,        I386,    vormelind_probe::PeReadTooShort,  1},
    {"TextFile",            200,  "no",  0x80,       PE,        I386,    vormelind_probe::PeReadNotMz,     1},
    {"LfanewInDosHeader",   200,  "MZ",  0x20,       PE,        I386,    vormelind_probe::PeReadBadOffset, 1},
    {"LfanewNegative",      200,  "MZ",  -4,         PE,        I386,    vormelind_probe::PeReadBadOffset, 1},
    {"LfanewHuge",          200,  "MZ",  0x40000000, PE,        I386,    vormelind_probe::PeReadBadOffset, 1},
    {"LfanewPastEnd",       120,  "MZ",  0x80,       PE,        I386,    vormelind_probe::PeReadBadOffset, 2},
    {"SignatureCut",        0x82, "MZ",  0x80,       PE,        I386,    vormelind_probe::PeReadBadOffset, 2},
    {"NotPe",               200,  "MZ",  0x80,       "NE\0\0",  I386,    vormelind_probe::PeReadNoPe,      2},
    {"FileHeaderCut",       0x90, "MZ",  0x80,       PE,        I386,    vormelind_probe::PeReadTooShort,  3},
    {"I386",                200,  "MZ",  0x80,       PE,        I386,    vormelind_probe::PeReadMachine,   3},
    {"Amd64",               200,  "MZ",  0x80,       PE,        AMD64,   vormelind_probe::PeReadMachine,   3},
    {"Arm64",               200,  "MZ",  0x40,       PE,        ARM64,   vormelind_probe::PeReadMachine,   3},
    {"OtherMachine",        200,  "MZ",  0xA0,       PE,        0x1234,  vormelind_probe::PeReadMachine,   3},
};
// clang-format on

class ReadPeMachineCase : public testing::TestWithParam<PeCase>
{
};

TEST_P(ReadPeMachineCase, ReadsTheMachineOrSaysWhyNot)
{
    const PeCase &tc = GetParam();
    FakeFile file = {MakeFile(tc.cbFile, tc.pszMagic, tc.ibPe, tc.pszSignature, tc.wMachine), {}};
    // A marker that no row uses as its machine, so the check below sees whether a failed read left
    // the output alone.
    WORD wMachine = 0xEEEE;

    PeRead result = vormelind_probe::ReadPeMachine(file, &wMachine);

    EXPECT_EQ(tc.expected, result);
    EXPECT_EQ(tc.expected == vormelind_probe::PeReadMachine ? tc.wMachine : 0xEEEE, wMachine);
    EXPECT_EQ(tc.cReads, file.reads.size());
}

INSTANTIATE_TEST_SUITE_P(Table, ReadPeMachineCase, testing::ValuesIn(kPeCases), CaseName());

// The module's machine and the probe's own, and the words for that pair. Equal machines give an
// empty note; machines without a kit, such as 0x1234, are named but no other probe is suggested.
struct NoteCase {
    const char *pszName;
    WORD wMachine;
    WORD wOwnMachine;
    const char *pszNote;
};

// clang-format off
const NoteCase kNoteCases[] = {
    {"SameI386",     I386,   I386,  ""},
    {"SameAmd64",    AMD64,  AMD64, ""},
    {"Amd64To32Bit", AMD64,  I386,  "; it is a 64-bit (x86-64) DLL and this probe is 32-bit: take the probe from the win64 kit"},
    {"I386To64Bit",  I386,   AMD64, "; it is a 32-bit (x86) DLL and this probe is 64-bit: take the probe from the win32 kit"},
    {"Arm64To32Bit", ARM64,  I386,  "; it is an ARM64 DLL and this probe is 32-bit: take the probe from the arm64 kit"},
    {"Arm64To64Bit", ARM64,  AMD64, "; it is an ARM64 DLL and this probe is 64-bit: take the probe from the arm64 kit"},
    {"SameArm64",    ARM64,  ARM64, ""},
    {"Amd64ToArm64", AMD64,  ARM64, "; it is a 64-bit (x86-64) DLL and this probe is ARM64: take the probe from the win64 kit"},
    {"I386ToArm64",  I386,   ARM64, "; it is a 32-bit (x86) DLL and this probe is ARM64: take the probe from the win32 kit"},
    {"ArmToArm64",   IMAGE_FILE_MACHINE_ARMNT, ARM64, "; it is an ARM (Thumb-2) DLL and this probe is ARM64"},
    {"Unknown",      0x1234, AMD64, "; it is a DLL for machine 0x1234 and this probe is 64-bit"},
};
// clang-format on

class MachineNote : public testing::TestWithParam<NoteCase>
{
};

TEST_P(MachineNote, SaysWhichProbeTakesTheModule)
{
    const NoteCase &tc = GetParam();
    char szNote[128];
    // Filled so that the empty note of equal machines has to be written; a buffer left alone would
    // not compare equal to "".
    memset(szNote, '#', sizeof(szNote));
    vormelind_probe::FormatMachineNote(tc.wMachine, tc.wOwnMachine, szNote, sizeof(szNote));
    EXPECT_STREQ(tc.pszNote, szNote);
}

INSTANTIATE_TEST_SUITE_P(Table, MachineNote, testing::ValuesIn(kNoteCases), CaseName());

// A note cut to its buffer, and none written to a buffer of no size.
struct NoteSizeCase {
    const char *pszName;
    // The size told to FormatMachineNote, not that of the real buffer, and it includes the zero:
    // 10 leaves room for the 9 characters of "; it is a".
    size_t cchNote;
    const char *pszNote; // what the buffer holds after the call
};

// clang-format off
const NoteSizeCase kNoteSizeCases[] = {
    {"NoSize",   0,  "########"},
    {"OneByte",  1,  ""},
    {"Cut",      10, "; it is a"},
};
// clang-format on

class MachineNoteSize : public testing::TestWithParam<NoteSizeCase>
{
};

TEST_P(MachineNoteSize, StaysInsideTheBuffer)
{
    const NoteSizeCase &tc = GetParam();
    char szNote[128];
    memset(szNote, '#', sizeof(szNote));
    // Gives the untouched buffer an end, so that size 0 can be compared as eight '#'. A note cut
    // at 10 must overwrite this zero with its ninth character and set its own at index 9.
    szNote[8] = '\0';
    vormelind_probe::FormatMachineNote(AMD64, I386, szNote, tc.cchNote);
    EXPECT_STREQ(tc.pszNote, szNote);
}

INSTANTIATE_TEST_SUITE_P(Table, MachineNoteSize, testing::ValuesIn(kNoteSizeCases), CaseName());

// The loader's sizes are where the system's headers put them.
static_assert(vormelind_probe::c_ibSizeOfHeaders ==
                  offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders),
              "SizeOfHeaders, PE32");
static_assert(vormelind_probe::c_ibSizeOfHeaders ==
                  offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders),
              "SizeOfHeaders, PE32+");
static_assert(vormelind_probe::c_cbSectionHeader == sizeof(IMAGE_SECTION_HEADER), "section header");
static_assert(vormelind_probe::c_ibSizeOfRawData == offsetof(IMAGE_SECTION_HEADER, SizeOfRawData),
              "SizeOfRawData");
static_assert(vormelind_probe::c_ibPointerToRawData ==
                  offsetof(IMAGE_SECTION_HEADER, PointerToRawData),
              "PointerToRawData");

struct RawSection {
    DWORD ibRaw;
    DWORD cbRaw;
};

// A PE32 image at e_lfanew 0x80 with the system's structures: its optional
// header of wOptional bytes (SizeOfHeaders in it where it fits), then its
// sections; cut to cbFile bytes.
std::vector<BYTE> MakeImage(size_t cbFile, WORD wOptional, DWORD cbHeaders,
                            std::vector<RawSection> sections)
{
    const LONG ibPe = 0x80;
    std::vector<BYTE> bytes = MakeFile(0x10000, "MZ", ibPe, PE, I386);
    IMAGE_FILE_HEADER *pHeader = reinterpret_cast<IMAGE_FILE_HEADER *>(bytes.data() + ibPe + 4);
    pHeader->NumberOfSections = static_cast<WORD>(sections.size());
    pHeader->SizeOfOptionalHeader = wOptional;
    BYTE *pbOptional = bytes.data() + ibPe + 4 + sizeof(IMAGE_FILE_HEADER);
    if (wOptional >= sizeof(IMAGE_OPTIONAL_HEADER32))
        reinterpret_cast<IMAGE_OPTIONAL_HEADER32 *>(pbOptional)->SizeOfHeaders = cbHeaders;
    IMAGE_SECTION_HEADER *pSection =
        reinterpret_cast<IMAGE_SECTION_HEADER *>(pbOptional + wOptional);
    for (const RawSection &section : sections) {
        pSection->PointerToRawData = section.ibRaw;
        pSection->SizeOfRawData = section.cbRaw;
        ++pSection;
    }
    bytes.resize(cbFile);
    return bytes;
}

const WORD OPT32 = sizeof(IMAGE_OPTIONAL_HEADER32);

struct CutCase {
    const char *pszName;
    size_t cbFile;
    WORD wOptional;
    DWORD cbHeaders;
    std::vector<RawSection> sections;
    bool fCut;
    unsigned long long cbDescribed;
};

// The section table ends at 0x80 + 24 + 0xE0 + 40 per section (0x1C8 for two).
const CutCase kCutCases[] = {
    {"Whole", 0x800, OPT32, 0x400, {{0x400, 0x200}, {0x600, 0x200}}, false, 0x800},
    {"LongerThanNeeded", 0x900, OPT32, 0x400, {{0x400, 0x200}, {0x600, 0x200}}, false, 0x800},
    {"LastByteGone", 0x7FF, OPT32, 0x400, {{0x400, 0x200}, {0x600, 0x200}}, true, 0x800},
    {"SectionsGone", 0x400, OPT32, 0x400, {{0x400, 0x200}, {0x600, 0x200}}, true, 0x800},
    {"HeadersCut", 0x300, OPT32, 0x400, {{0x400, 0x200}, {0x600, 0x200}}, true, 0x800},
    // The first section header is whole, the second one cut.
    {"SectionTableCut", 0x1A0, OPT32, 0x400, {{0x400, 0x200}, {0x600, 0x200}}, true, 0x600},
    {"TableOnlyCut", 0x1C7, OPT32, 0, {{0, 0}, {0, 0}}, true, 0x1C8},
    {"OutOfOrder", 0x7FF, OPT32, 0x400, {{0x600, 0x200}, {0x400, 0x200}}, true, 0x800},
    // A section of no raw data (.bss) needs nothing of the file.
    {"EmptySectionFar", 0x800, OPT32, 0x400, {{0x400, 0x400}, {0x90000, 0}}, false, 0x800},
    {"BeyondFourGB", 0x800, OPT32, 0x400, {{0xFFFFFF00, 0x200}}, true, 0x100000100ULL},
    // No optional header to give SizeOfHeaders: the table and sections count.
    {"NoOptionalHeader", 0x300, 0, 0x400, {{0x200, 0x100}}, false, 0x300},
    {"NoSections", 0x200, OPT32, 0x200, {}, false, 0x200},
};

class PeCutShortCase : public testing::TestWithParam<CutCase>
{
};

TEST_P(PeCutShortCase, SaysWhetherTheFileHoldsWhatItsHeadersDescribe)
{
    const CutCase &tc = GetParam();
    FakeFile file = {MakeImage(tc.cbFile, tc.wOptional, tc.cbHeaders, tc.sections), {}};
    unsigned long long cbDescribed = 7;
    EXPECT_EQ(tc.fCut, vormelind_probe::IsPeCutShort(file, &cbDescribed));
    EXPECT_EQ(tc.cbDescribed, cbDescribed);
}

INSTANTIATE_TEST_SUITE_P(Table, PeCutShortCase, testing::ValuesIn(kCutCases), CaseName());

TEST(PeCutShort, NoPeHeadersIsNoVerdict)
{
    FakeFile file = {MakeFile(200, "MZ", 0x80, "NE\0\0", I386), {}};
    unsigned long long cbDescribed = 7;
    EXPECT_FALSE(vormelind_probe::IsPeCutShort(file, &cbDescribed));
    EXPECT_EQ(0u, cbDescribed);
}

struct CutNoteCase {
    const char *pszName;
    WORD wMachine;
    WORD wOwnMachine;
    unsigned long long cbDescribed;
    const char *pszNote;
};

// clang-format off
const CutNoteCase kCutNoteCases[] = {
    {"Own",          I386,  I386,  10240, "; the file is cut short: its headers describe 10240 bytes, more than it holds: copy it again, whole"},
    // No probe loads the cut file: only the whole one has a probe to take.
    {"I386To64Bit",  I386,  AMD64, 10240, "; the file is cut short: its headers describe 10240 bytes, more than it holds: copy it again, whole; it is a 32-bit (x86) DLL and this probe is 64-bit, so load the whole file with the win32 kit's probe"},
    {"Amd64ToArm64", AMD64, ARM64, 512,   "; the file is cut short: its headers describe 512 bytes, more than it holds: copy it again, whole; it is a 64-bit (x86-64) DLL and this probe is ARM64, so load the whole file with the win64 kit's probe"},
    {"ArmNoKit",     IMAGE_FILE_MACHINE_ARMNT, ARM64, 0x100000100ULL, "; the file is cut short: its headers describe 4294967552 bytes, more than it holds: copy it again, whole; it is an ARM (Thumb-2) DLL and this probe is ARM64"},
    {"Unknown",      0x1234, AMD64, 4096, "; the file is cut short: its headers describe 4096 bytes, more than it holds: copy it again, whole; it is a DLL for machine 0x1234 and this probe is 64-bit"},
};
// clang-format on

class CutNote : public testing::TestWithParam<CutNoteCase>
{
};

TEST_P(CutNote, SaysTheFileIsCutShort)
{
    const CutNoteCase &tc = GetParam();
    char szNote[320];
    memset(szNote, '#', sizeof(szNote));
    vormelind_probe::FormatCutNote(tc.wMachine, tc.wOwnMachine, tc.cbDescribed, szNote,
                                   sizeof(szNote));
    EXPECT_STREQ(tc.pszNote, szNote);
}

INSTANTIATE_TEST_SUITE_P(Table, CutNote, testing::ValuesIn(kCutNoteCases), CaseName());

TEST(CutNote, StaysInsideTheBuffer)
{
    char szNote[16];
    memset(szNote, '#', sizeof(szNote));
    vormelind_probe::FormatCutNote(I386, AMD64, 10240, szNote, 0);
    EXPECT_EQ('#', szNote[0]);
    vormelind_probe::FormatCutNote(I386, AMD64, 10240, szNote, 12);
    EXPECT_STREQ("; the file ", szNote);
}

// The machine of this test program's own image, as the loader mapped it.
TEST(MachineNote, OwnMachineIsTheCompilers)
{
    // A module handle is the address at which the image is mapped, and NULL asks for the program
    // itself, so the headers can be read straight from memory.
    const BYTE *pbImage = reinterpret_cast<const BYTE *>(GetModuleHandleA(NULL));
    // The machine lies in the file header, ahead of the optional header whose layout differs
    // between 32 and 64 bits, so the same lines serve every build.
    const IMAGE_NT_HEADERS *pNt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        pbImage + reinterpret_cast<const IMAGE_DOS_HEADER *>(pbImage)->e_lfanew);
    EXPECT_EQ(pNt->FileHeader.Machine, vormelind_probe::c_wOwnMachine);
}

} // namespace
