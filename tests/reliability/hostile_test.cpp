// Hostile system files for the file ladder. Each case puts one damaged,
// truncated or foreign file (or a directory) into the system directory under
// one of the ladder's names, with every other ladder file removed, and asks
// the built module. Whatever the file holds, GetDXVer must return S_OK, a
// release of the ladder's own set that this one file can give, text that
// matches the packed value, and must not crash.
//
// The cases come from a seed: a resource-only module with a version
// resource, built by the build. Its VS_VERSION_INFO, VS_FIXEDFILEINFO and
// resource directory are found in the file and then damaged byte by byte.
//
// Runs in a prefix of its own, thrown away afterwards, with the provider
// switched off and the builtin names set to native, so that Wine reads our
// files and not its builtins.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <vector>

#include "ladder_table.h"
#include "reliability_support.h"
#include "system_dir.h"
#include "version_resource.h"

using vormelind_test::AskDXVer;
using vormelind_test::Bytes;
using vormelind_test::DXAnswer;
using vormelind_test::Module;
using vormelind_test::OwnSystemDir;
using vormelind_test::VersionBlock;
using vormelind_test::VersionBlockHeader;

namespace
{

typedef vormelind_test::LadderRelease Release;

const Release NONE = vormelind_test::RELEASE_NONE;

// A ladder name; the version the seed is given there; the release that
// version must give when it is the only ladder file; and every release that
// file alone can give, from its steps in the ladder table.
struct Slot {
    std::string strName;
    ULONGLONG ullVer;
    Release relIntact;
    std::vector<Release> reachable;
};

// The seed's version in a file's slot passes the file's last test: its
// threshold, with first part 5 where the test is gated, so that the gate's
// comparison is made; any version where the file counts whatever it says.
ULONGLONG GetSlotVersion(const vormelind_test::LadderStep &step)
{
    if (step.eKind == vormelind_test::STEP_GATED)
        return vormelind_test::ToFileVer(step.rgwThreshold5);
    if (step.eKind == vormelind_test::STEP_PLAIN)
        return vormelind_test::ToFileVer(step.rgwThreshold);
    const WORD rgwAny[4] = {1, 2, 3, 4};
    return vormelind_test::ToFileVer(rgwAny);
}

std::vector<Slot> MakeSlots()
{
    std::vector<Slot> slots;
    for (const std::string &strFile : vormelind_test::GetLadderFiles()) {
        const std::vector<const vormelind_test::LadderStep *> steps =
            vormelind_test::GetFileSteps(strFile);
        Slot slot = {strFile, GetSlotVersion(*steps.back()), NONE, {NONE}};
        slot.relIntact = vormelind_test::GetTableAnswer({{strFile.c_str(), slot.ullVer}});
        for (const vormelind_test::LadderStep *pStep : steps)
            slot.reachable.push_back(vormelind_test::GetRelease(*pStep));
        slots.push_back(slot);
    }
    return slots;
}

const std::vector<Slot> &GetSlots()
{
    static const std::vector<Slot> slots = MakeSlots();
    return slots;
}

// What a case allows: exactly the slot's release (the fixed part is intact),
// exactly nothing (no version can be read), or any release of the slot.
enum Expect { EXPECT_INTACT, EXPECT_NONE, EXPECT_BOUNDED, EXPECT_COUNT };

// The part of the file that a case damages, one for each maker below.
enum Category {
    CATEGORY_FIXED_INFO,
    CATEGORY_ROOT_HEADER,
    CATEGORY_NESTED_BLOCKS,
    CATEGORY_RESOURCE_TREE,
    CATEGORY_PE_HEADERS,
    CATEGORY_TRUNCATIONS,
    CATEGORY_FOREIGN_FILES,
    CATEGORY_SCRAMBLED,
    CATEGORY_COUNT
};

const char *const CATEGORY_NAMES[CATEGORY_COUNT] = {
    "fixed information", "root header", "nested blocks", "resource tree",
    "PE headers",        "truncations", "foreign files", "scrambled blocks"};

struct HostileCase {
    std::string strLabel;
    bool fDirectory;
    Bytes bytes;
    Expect eExpect;
    Category eCategory;
};

// Where the fields that the cases damage lie, within their structures.
const DWORD OFF_DOS_MAGIC = offsetof(IMAGE_DOS_HEADER, e_magic);
const DWORD OFF_DOS_NT_OFFSET = offsetof(IMAGE_DOS_HEADER, e_lfanew);
const DWORD OFF_NT_SIGNATURE = offsetof(IMAGE_NT_HEADERS32, Signature);
const DWORD OFF_NT_MACHINE = offsetof(IMAGE_NT_HEADERS32, FileHeader.Machine);
const DWORD OFF_NT_SECTION_COUNT = offsetof(IMAGE_NT_HEADERS32, FileHeader.NumberOfSections);
const DWORD OFF_NT_OPTIONAL_SIZE = offsetof(IMAGE_NT_HEADERS32, FileHeader.SizeOfOptionalHeader);
const DWORD OFF_NT_OPTIONAL_MAGIC = offsetof(IMAGE_NT_HEADERS32, OptionalHeader.Magic);
const DWORD OFF_SECTION_RAW_SIZE = offsetof(IMAGE_SECTION_HEADER, SizeOfRawData);
const DWORD OFF_SECTION_RAW_OFFSET = offsetof(IMAGE_SECTION_HEADER, PointerToRawData);
const DWORD OFF_DIR_ID_ENTRIES = offsetof(IMAGE_RESOURCE_DIRECTORY, NumberOfIdEntries);
const DWORD OFF_ENTRY_TARGET = offsetof(IMAGE_RESOURCE_DIRECTORY_ENTRY, OffsetToData);
// The target of a directory's first entry, which follows the directory.
const DWORD OFF_FIRST_ENTRY_TARGET = sizeof(IMAGE_RESOURCE_DIRECTORY) + OFF_ENTRY_TARGET;
const DWORD OFF_DATA_SIZE = offsetof(IMAGE_RESOURCE_DATA_ENTRY, Size);
const DWORD OFF_DATA_CODE_PAGE = offsetof(IMAGE_RESOURCE_DATA_ENTRY, CodePage);
const DWORD OFF_BLOCK_VALUE_LENGTH = offsetof(VersionBlockHeader, wValueLength);
const DWORD OFF_BLOCK_TYPE = offsetof(VersionBlockHeader, wType);
const DWORD OFF_BLOCK_KEY = offsetof(VersionBlockHeader, szKey);
const DWORD OFF_FIXED_STRUC_VERSION = offsetof(VS_FIXEDFILEINFO, dwStrucVersion);
const DWORD OFF_FIXED_FILE_VERSION_MS = offsetof(VS_FIXEDFILEINFO, dwFileVersionMS);
const DWORD OFF_FIXED_FILE_VERSION_LS = offsetof(VS_FIXEDFILEINFO, dwFileVersionLS);
const DWORD CCH_ROOT_KEY = sizeof("VS_VERSION_INFO") - 1;

// ---- The seed and where its parts lie ------------------------------------

struct Seed {
    Bytes bytes;
    DWORD offNt = 0;        // "PE\0\0"
    DWORD offResDir = 0;    // the optional header's resource data directory
    DWORD offSections = 0;  // the section table
    DWORD offRsrcRoot = 0;  // the root resource directory
    DWORD offTypeEntry = 0; // its RT_VERSION entry
    DWORD offNameDir = 0;   // the directory below it
    DWORD offLangDir = 0;   // and the one below that
    DWORD offDataEntry = 0; // the version resource's data entry
    DWORD offRoot = 0;      // VS_VERSION_INFO
    DWORD offFixed = 0;     // VS_FIXEDFILEINFO
    DWORD offChild = 0;     // StringFileInfo
    DWORD offGrandchild = 0;
    DWORD offLastChild = 0; // VarFileInfo
    WORD cbRoot = 0;
};

WORD GetWord(const Bytes &bytes, DWORD off)
{
    return static_cast<WORD>(bytes[off] | bytes[off + 1] << 8);
}

DWORD GetDword(const Bytes &bytes, DWORD off)
{
    return GetWord(bytes, off) | static_cast<DWORD>(GetWord(bytes, off + 2)) << 16;
}

void PutWord(Bytes &bytes, DWORD off, WORD w)
{
    bytes[off] = static_cast<BYTE>(w);
    bytes[off + 1] = static_cast<BYTE>(w >> 8);
}

void PutDword(Bytes &bytes, DWORD off, DWORD dw)
{
    PutWord(bytes, off, static_cast<WORD>(dw));
    PutWord(bytes, off + 2, static_cast<WORD>(dw >> 16));
}

// Finds the seed's parts through its headers, its resource tree and the
// blocks of its version resource. Reading our own seed, so a failed check
// only says the build changed it.
bool ParseSeed(Seed &seed)
{
    vormelind_test::PeResourceLayout layout;
    if (!vormelind_test::FindVersionResource(seed.bytes, &layout))
        return false;
    seed.offNt = layout.offNt;
    seed.offResDir = layout.offResDir;
    seed.offSections = layout.offSections;
    seed.offRsrcRoot = layout.offRsrcRoot;
    seed.offTypeEntry = layout.offTypeEntry;
    seed.offNameDir = layout.offNameDir;
    seed.offLangDir = layout.offLangDir;
    seed.offDataEntry = layout.offDataEntry;
    seed.offRoot = layout.offVersion;

    VersionBlock root;
    if (!vormelind_test::ParseVersionBlock(seed.bytes.data(), seed.bytes.size(), seed.offRoot,
                                           &root) ||
        root.strKey != "VS_VERSION_INFO" || root.cbValue != sizeof(VS_FIXEDFILEINFO))
        return false;
    const VersionBlock *pStrings = vormelind_test::FindChild(root, "StringFileInfo");
    const VersionBlock *pVars = vormelind_test::FindChild(root, "VarFileInfo");
    if (!pStrings || pStrings->children.empty() || !pVars)
        return false;
    seed.cbRoot = root.header.wLength;
    seed.offFixed = static_cast<DWORD>(root.offValue);
    seed.offChild = static_cast<DWORD>(pStrings->off);
    seed.offGrandchild = static_cast<DWORD>(pStrings->children.front().off);
    seed.offLastChild = static_cast<DWORD>(pVars->off);
    return GetDword(seed.bytes, seed.offFixed) == VS_FFI_SIGNATURE;
}

// ---- The cases ----------------------------------------------------------

class CaseMaker
{
public:
    CaseMaker(const Seed &seed, const Bytes &base) : m_seed(seed), m_base(base) {}

    std::vector<HostileCase> MakeAll()
    {
        m_eCategory = CATEGORY_FIXED_INFO;
        AddFixedInfoCases();
        m_eCategory = CATEGORY_ROOT_HEADER;
        AddRootHeaderCases();
        m_eCategory = CATEGORY_NESTED_BLOCKS;
        AddNestedBlockCases();
        m_eCategory = CATEGORY_RESOURCE_TREE;
        AddResourceTreeCases();
        m_eCategory = CATEGORY_PE_HEADERS;
        AddHeaderCases();
        m_eCategory = CATEGORY_TRUNCATIONS;
        AddTruncations();
        m_eCategory = CATEGORY_FOREIGN_FILES;
        AddForeignFiles();
        m_eCategory = CATEGORY_SCRAMBLED;
        AddScrambledBlocks();
        return m_cases;
    }

private:
    const Seed &m_seed;
    const Bytes &m_base;
    std::vector<HostileCase> m_cases;
    Category m_eCategory = CATEGORY_FIXED_INFO;
    DWORD m_dwRandom = 0x2545F491;

    void Add(const std::string &strLabel, const Bytes &bytes, Expect eExpect)
    {
        m_cases.push_back(HostileCase{strLabel, false, bytes, eExpect, m_eCategory});
    }

    void AddWord(const char *pszWhat, DWORD off, WORD w, Expect eExpect)
    {
        Bytes bytes = m_base;
        PutWord(bytes, off, w);
        Add(std::string(pszWhat) + " = " + std::to_string(w), bytes, eExpect);
    }

    void AddDword(const char *pszWhat, DWORD off, DWORD dw, Expect eExpect)
    {
        Bytes bytes = m_base;
        PutDword(bytes, off, dw);
        Add(std::string(pszWhat) + " = " + std::to_string(dw), bytes, eExpect);
    }

    DWORD NextRandom()
    {
        m_dwRandom = m_dwRandom * 1664525u + 1013904223u;
        return m_dwRandom >> 8;
    }

    // Neither key nor signature is examined, so the version still reads.
    void AddFixedInfoCases()
    {
        Add("intact", m_base, EXPECT_INTACT);
        const DWORD rgdwSignature[] = {0, 0xFFFFFFFF, VS_FFI_SIGNATURE - 1, 0xBD04EFFE};
        for (DWORD dw : rgdwSignature)
            AddDword("fixed signature", m_seed.offFixed, dw, EXPECT_INTACT);
        AddDword("fixed structure version", m_seed.offFixed + OFF_FIXED_STRUC_VERSION, 0,
                 EXPECT_INTACT);
        AddDword("fixed structure version", m_seed.offFixed + OFF_FIXED_STRUC_VERSION, 0xFFFFFFFF,
                 EXPECT_INTACT);

        Bytes bytes = m_base;
        PutWord(bytes, m_seed.offRoot + OFF_BLOCK_KEY, 'X');
        PutWord(bytes, m_seed.offRoot + OFF_BLOCK_KEY + sizeof(WCHAR), 'Y');
        Add("root key misspelt", bytes, EXPECT_INTACT);

        // A key of another length moves where the fixed part is looked for.
        const DWORD rgiCut[] = {0, 1, 7, 14};
        for (DWORD iCut : rgiCut)
            AddWord("root key cut at", m_seed.offRoot + OFF_BLOCK_KEY + sizeof(WCHAR) * iCut, 0,
                    EXPECT_BOUNDED);
        bytes = m_base;
        for (DWORD off = m_seed.offRoot + OFF_BLOCK_KEY + sizeof(WCHAR) * CCH_ROOT_KEY;
             off < m_seed.offFixed; off += sizeof(WCHAR))
            PutWord(bytes, off, 'X');
        Add("root key unterminated", bytes, EXPECT_BOUNDED);
    }

    void AddRootHeaderCases()
    {
        const DWORD offValueLength = m_seed.offRoot + OFF_BLOCK_VALUE_LENGTH;
        // Shorter than the structure, zero-length included: nothing to read.
        const WORD rgwShort[] = {0, 1, 2, 20, 48, 51};
        for (WORD w : rgwShort)
            AddWord("fixed value length", offValueLength, w, EXPECT_NONE);
        // Longer, but inside the resource: the fixed part itself is intact.
        const WORD rgwInside[] = {52, 56, 100, static_cast<WORD>(m_seed.cbRoot - 40)};
        for (WORD w : rgwInside)
            AddWord("fixed value length", offValueLength, w, EXPECT_INTACT);
        const WORD rgwBeyond[] = {static_cast<WORD>(m_seed.cbRoot), 1000, 0x7FFF, 0xFFFF};
        for (WORD w : rgwBeyond)
            AddWord("fixed value length", offValueLength, w, EXPECT_BOUNDED);

        const WORD rgwLength[] = {0,
                                  1,
                                  6,
                                  40,
                                  91,
                                  92,
                                  static_cast<WORD>(m_seed.cbRoot - 1),
                                  static_cast<WORD>(m_seed.cbRoot + 1),
                                  static_cast<WORD>(m_seed.cbRoot + 100),
                                  0x7FFF,
                                  0xFFFF};
        for (WORD w : rgwLength)
            AddWord("root length", m_seed.offRoot, w, EXPECT_BOUNDED);

        // A type byte of a printable character makes it look like a 16-bit one.
        const WORD rgwType[] = {0x20, 0x41, 0xFFFF};
        for (WORD w : rgwType)
            AddWord("root type", m_seed.offRoot + OFF_BLOCK_TYPE, w, EXPECT_BOUNDED);

        // A root that claims text holds no fixed part. Asked for it, Wine
        // converts the text to the offset the root's length claims, past
        // the end of a block sized for the real length.
        const WORD rgwTextLength[] = {m_seed.cbRoot, static_cast<WORD>(m_seed.cbRoot * 2),
                                      static_cast<WORD>(m_seed.cbRoot * 3), 0x7FFF};
        for (WORD w : rgwTextLength) {
            Bytes bytes = m_base;
            PutWord(bytes, m_seed.offRoot + OFF_BLOCK_TYPE, 1);
            PutWord(bytes, m_seed.offRoot, w);
            Add("text root of length " + std::to_string(w), bytes, EXPECT_NONE);
        }
        AddWord("root type", m_seed.offRoot + OFF_BLOCK_TYPE, 0x0100, EXPECT_NONE);
    }

    // The root query reads the root block only: nested blocks that point out
    // of range leave the fixed part as it is.
    void AddNestedBlockCases()
    {
        const WORD rgwLength[] = {0, 1, 0xFFFF, m_seed.cbRoot};
        for (WORD w : rgwLength)
            AddWord("StringFileInfo length", m_seed.offChild, w, EXPECT_INTACT);
        AddWord("StringFileInfo value length", m_seed.offChild + OFF_BLOCK_VALUE_LENGTH, 0xFFFF,
                EXPECT_INTACT);
        Bytes bytes = m_base;
        for (DWORD off = m_seed.offChild + OFF_BLOCK_KEY; off < m_seed.offGrandchild;
             off += sizeof(WCHAR))
            PutWord(bytes, off, 'X');
        Add("StringFileInfo key unterminated", bytes, EXPECT_INTACT);
        AddWord("string table length", m_seed.offGrandchild, 0xFFFF, EXPECT_INTACT);
        AddWord("string table length", m_seed.offGrandchild, 0, EXPECT_INTACT);
        AddWord("VarFileInfo length", m_seed.offLastChild, 0xFFFF, EXPECT_INTACT);
        AddWord("VarFileInfo value length", m_seed.offLastChild + OFF_BLOCK_VALUE_LENGTH, 0xFFFF,
                EXPECT_INTACT);
    }

    void AddResourceTreeCases()
    {
        const DWORD offSize = m_seed.offDataEntry + OFF_DATA_SIZE;
        const DWORD cbToEnd = static_cast<DWORD>(m_base.size()) - m_seed.offRoot;
        // Truncated and oversized version resources, within the file. (A size
        // or place beyond the end of the file makes Wine's own
        // GetFileVersionInfoA copy from outside the mapping and crash; that
        // fault is Wine's, and no caller can guard against it.)
        const DWORD rgcbSize[] = {
            0, 1, 16, 40, 52, 91, 92, m_seed.cbRoot / 2u, m_seed.cbRoot - 1u, cbToEnd};
        for (DWORD cb : rgcbSize)
            AddDword("resource size", offSize, cb, EXPECT_BOUNDED);

        const DWORD dwRva = GetDword(m_base, m_seed.offDataEntry);
        const int rgnShift[] = {-8, -4, -2, 2, 4, 40};
        for (int nShift : rgnShift) {
            Bytes bytes = m_base;
            PutDword(bytes, m_seed.offDataEntry, dwRva + nShift);
            if (nShift > 0)
                PutDword(bytes, offSize, m_seed.cbRoot - static_cast<DWORD>(nShift));
            Add("resource moved by " + std::to_string(nShift), bytes, EXPECT_BOUNDED);
        }

        // No version resource at all.
        // Another type's id in place of RT_VERSION's.
        AddDword("version type id", m_seed.offTypeEntry,
                 static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(RT_VERSION)) + 1, EXPECT_NONE);
        AddWord("root directory id entries", m_seed.offRsrcRoot + OFF_DIR_ID_ENTRIES, 0,
                EXPECT_NONE);
        AddWord("name directory id entries", m_seed.offNameDir + OFF_DIR_ID_ENTRIES, 0,
                EXPECT_NONE);
        AddWord("language directory id entries", m_seed.offLangDir + OFF_DIR_ID_ENTRIES, 0,
                EXPECT_NONE);
        AddDword("resource directory rva", m_seed.offResDir, 0, EXPECT_NONE);
        // Directories that point out of range.
        AddDword("version type subdirectory", m_seed.offTypeEntry + OFF_ENTRY_TARGET, 0xFFFFFFF0,
                 EXPECT_BOUNDED);
        AddDword("name subdirectory", m_seed.offNameDir + OFF_FIRST_ENTRY_TARGET, 0xFFFFFFF0,
                 EXPECT_BOUNDED);
        AddWord("root directory id entries", m_seed.offRsrcRoot + OFF_DIR_ID_ENTRIES, 0xFFFF,
                EXPECT_BOUNDED);
        AddDword("resource directory rva", m_seed.offResDir, 0x7FFFF000, EXPECT_BOUNDED);
    }

    void AddHeaderCases()
    {
        AddWord("dos magic", OFF_DOS_MAGIC, 0x584D, EXPECT_BOUNDED);
        AddDword("pe offset", OFF_DOS_NT_OFFSET, 0, EXPECT_BOUNDED);
        AddDword("pe offset", OFF_DOS_NT_OFFSET, 0x7FFFFFF0, EXPECT_BOUNDED);
        AddDword("pe offset", OFF_DOS_NT_OFFSET, static_cast<DWORD>(m_base.size()), EXPECT_BOUNDED);
        AddDword("pe signature", m_seed.offNt + OFF_NT_SIGNATURE, 0x4650, EXPECT_BOUNDED);
        AddWord("machine", m_seed.offNt + OFF_NT_MACHINE, IMAGE_FILE_MACHINE_AMD64, EXPECT_BOUNDED);
        AddWord("section count", m_seed.offNt + OFF_NT_SECTION_COUNT, 0, EXPECT_BOUNDED);
        AddWord("section count", m_seed.offNt + OFF_NT_SECTION_COUNT, 0xFFFF, EXPECT_BOUNDED);
        AddWord("optional header size", m_seed.offNt + OFF_NT_OPTIONAL_SIZE, 0, EXPECT_BOUNDED);
        AddWord("optional header size", m_seed.offNt + OFF_NT_OPTIONAL_SIZE, 0xFFFF,
                EXPECT_BOUNDED);
        AddWord("optional header magic", m_seed.offNt + OFF_NT_OPTIONAL_MAGIC,
                IMAGE_NT_OPTIONAL_HDR64_MAGIC, EXPECT_BOUNDED);
        const WORD cSections = GetWord(m_base, m_seed.offNt + OFF_NT_SECTION_COUNT);
        for (WORD i = 0; i < cSections; ++i) {
            const DWORD offSection = m_seed.offSections + i * sizeof(IMAGE_SECTION_HEADER);
            AddDword("section raw offset", offSection + OFF_SECTION_RAW_OFFSET, 0x7FFFFFF0,
                     EXPECT_BOUNDED);
            AddDword("section raw size", offSection + OFF_SECTION_RAW_SIZE, 0, EXPECT_BOUNDED);
        }
    }

    void AddTruncations()
    {
        const DWORD offRoot = m_seed.offRoot;
        std::vector<DWORD> cuts = {1,
                                   2,
                                   63,
                                   64,
                                   m_seed.offNt + OFF_NT_MACHINE,
                                   m_seed.offNt + OFF_NT_OPTIONAL_MAGIC,
                                   m_seed.offSections,
                                   m_seed.offSections + DWORD{sizeof(IMAGE_SECTION_HEADER)},
                                   m_seed.offRsrcRoot,
                                   m_seed.offRsrcRoot + DWORD{sizeof(IMAGE_RESOURCE_DIRECTORY)},
                                   m_seed.offDataEntry,
                                   m_seed.offDataEntry + OFF_DATA_CODE_PAGE,
                                   offRoot,
                                   offRoot + OFF_BLOCK_KEY,
                                   offRoot + 20,
                                   offRoot + 40,
                                   offRoot + 60,
                                   offRoot + 91,
                                   offRoot + 92,
                                   offRoot + m_seed.cbRoot - 1u};
        for (DWORD cb = 512; cb < m_base.size(); cb += 512)
            cuts.push_back(cb);
        for (DWORD cb : cuts) {
            if (cb >= m_base.size())
                continue;
            Add("cut to " + std::to_string(cb) + " bytes",
                Bytes(m_base.begin(), m_base.begin() + cb), EXPECT_BOUNDED);
        }
    }

    void AddForeignFiles()
    {
        Add("empty file", Bytes(), EXPECT_NONE);
        Add("one byte", Bytes(1, 'M'), EXPECT_NONE);
        const char szText[] = "This is not a module.\r\n";
        Add("text file", Bytes(szText, szText + sizeof(szText) - 1), EXPECT_NONE);
        Add("4 KiB of zeros", Bytes(4096, 0), EXPECT_NONE);
        Add("4 KiB of 0xFF", Bytes(4096, 0xFF), EXPECT_NONE);
        Bytes noise(4096);
        for (BYTE &b : noise)
            b = static_cast<BYTE>(NextRandom());
        noise[0] = 'X';
        Add("4 KiB of noise", noise, EXPECT_NONE);
        // A bare version resource, out of any module.
        Add("bare version resource",
            Bytes(m_base.begin() + m_seed.offRoot, m_base.begin() + m_seed.offRoot + m_seed.cbRoot),
            EXPECT_NONE);
        Add("MZ alone", Bytes{'M', 'Z'}, EXPECT_BOUNDED);
        Add("dos header alone", Bytes(m_base.begin(), m_base.begin() + sizeof(IMAGE_DOS_HEADER)),
            EXPECT_BOUNDED);
        Bytes ne(m_base.begin(), m_base.begin() + m_seed.offNt);
        ne.resize(ne.size() + 64, 0);
        ne[m_seed.offNt] = 'N';
        ne[m_seed.offNt + 1] = 'E';
        Add("empty NE header", ne, EXPECT_BOUNDED);
        m_cases.push_back(HostileCase{"directory", true, Bytes(), EXPECT_NONE, m_eCategory});
    }

    void AddScrambledBlocks()
    {
        for (int iCase = 0; iCase < 16; ++iCase) {
            Bytes bytes = m_base;
            const DWORD cBytes = 1 + NextRandom() % 8;
            for (DWORD i = 0; i < cBytes; ++i)
                bytes[m_seed.offRoot + NextRandom() % m_seed.cbRoot] =
                    static_cast<BYTE>(NextRandom());
            Add("scrambled version block #" + std::to_string(iCase), bytes, EXPECT_BOUNDED);
        }
    }
};

// The seed with its file version set to the slot's.
Bytes MakeSlotBase(const Seed &seed, const Slot &slot)
{
    Bytes bytes = seed.bytes;
    PutDword(bytes, seed.offFixed + OFF_FIXED_FILE_VERSION_MS,
             static_cast<DWORD>(slot.ullVer >> 32));
    PutDword(bytes, seed.offFixed + OFF_FIXED_FILE_VERSION_LS, static_cast<DWORD>(slot.ullVer));
    return bytes;
}

// ---- The tests -----------------------------------------------------------

// A write past a block shows here at once, not as a crash cases later.
bool AreHeapsIntact()
{
    HANDLE rghHeap[64];
    const DWORD cHeaps = GetProcessHeaps(64, rghHeap);
    for (DWORD i = 0; i < cHeaps && i < 64; ++i) {
        if (!HeapValidate(rghHeap[i], 0, NULL))
            return false;
    }
    return cHeaps > 0;
}

// A packed release as "0x00080001 (8.1)".
std::string DescribeRelease(unsigned long ulPacked)
{
    char szPacked[16];
    snprintf(szPacked, sizeof(szPacked), "0x%08lX", ulPacked);
    return std::string(szPacked) + " (" + vormelind_test::FormatPackedDXVer(ulPacked) + ")";
}

// Why a slot's file read as ulGot where ulWant was due, and what to mend.
std::string ExplainMismatch(const Slot &slot, unsigned long ulWant, unsigned long ulGot)
{
    std::string str = slot.strName + " read as " + DescribeRelease(ulGot) + " where " +
                      DescribeRelease(ulWant) + " was due. ";
    const std::vector<vormelind_test::FileEntry> wine = vormelind_test::GetWineLadderFiles();
    const vormelind_test::FileEntry *pBuiltin =
        vormelind_test::FindFileByName(wine, slot.strName.c_str());
    if (pBuiltin && vormelind_test::GetTableAnswer({*pBuiltin}).Pack() == ulGot)
        return str + "That is what Wine's builtin of this name gives: Wine read its own, not "
                     "the file. Set the name to native: files_native in cmake/wine-run.sh.";
    if (ulGot == NONE.Pack())
        return str + "No version was read: if Wine ships a builtin of this name, add it to the "
                     "wine_files of tests/support/ladder.json and to files_native in "
                     "cmake/wine-run.sh; else the module's reader (dxver/filever.h) refused "
                     "the file.";
    if (ulWant == NONE.Pack())
        return str + "The file has no version to read: the module's reader "
                     "(dxver/filever.h) took one from it.";
    return str + "dxver/ladder.h and the step of tests/support/ladder.json disagree on this "
                 "file: mend the one that is wrong.";
}

bool IsIn(const std::vector<Release> &releases, unsigned long ulPacked)
{
    for (const Release &rel : releases) {
        if (rel.Pack() == ulPacked)
            return true;
    }
    return false;
}

class HostileFiles : public ::testing::Test
{
protected:
    static Module s_module;
    static OwnSystemDir s_files;
    static Seed s_seed;
    static bool s_fReady;
    static bool s_fOpened;

    static void SetUpTestSuite()
    {
        s_fOpened = s_files.Open();
        s_fReady = s_fOpened && s_files.RemoveAll() &&
                   vormelind_test::ReadFileBytes(
                       vormelind_test::GetEnvWinPath("VORMELIND_HOSTILE_SEED"), s_seed.bytes) &&
                   !s_seed.bytes.empty() && ParseSeed(s_seed) &&
                   s_module.Load(vormelind_test::GetModulePath());
    }

    static void TearDownTestSuite() { s_module.Unload(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_fReady) << "not ready: "
                              << (s_fOpened ? std::string("the seed or the module")
                                            : "the prefix: " + s_files.GetError());
        ASSERT_TRUE(s_files.RemoveAll());
    }

    void TearDown() override { s_files.RemoveAll(); }

    // Runs one case in one slot, with the case's file or a directory under
    // the ladder's name; returns the answer for the caller's checks.
    static DXAnswer RunCase(const Slot &slot, const HostileCase &hostile)
    {
        const char *pszName = slot.strName.c_str();
        EXPECT_TRUE(hostile.fDirectory ? s_files.MakeDir(pszName)
                                       : s_files.Write(pszName, hostile.bytes))
            << s_files.GetPath(pszName);
        const DXAnswer answer = AskDXVer(s_module);
        EXPECT_TRUE(s_files.Remove(pszName)) << s_files.GetPath(pszName);
        return answer;
    }
};

Module HostileFiles::s_module;
OwnSystemDir HostileFiles::s_files;
Seed HostileFiles::s_seed;
bool HostileFiles::s_fReady = false;
bool HostileFiles::s_fOpened = false;

TEST_F(HostileFiles, NoLadderFileGivesNone)
{
    const DXAnswer answer = AskDXVer(s_module);
    EXPECT_EQ(VORMELIND_S_OK, answer.hr);
    EXPECT_EQ(NONE.Pack(), answer.ulPacked);
    EXPECT_EQ("0.0", answer.strText);
}

// The harness itself: an undamaged seed in each slot reads as its version.
TEST_F(HostileFiles, IntactSeedGivesEachSlotsRelease)
{
    for (const Slot &slot : GetSlots()) {
        const HostileCase intact = {"intact", false, MakeSlotBase(s_seed, slot), EXPECT_INTACT,
                                    CATEGORY_FIXED_INFO};
        const DXAnswer answer = RunCase(slot, intact);
        EXPECT_EQ(VORMELIND_S_OK, answer.hr) << slot.strName;
        EXPECT_EQ(slot.relIntact.Pack(), answer.ulPacked)
            << "the seed alone: " << ExplainMismatch(slot, slot.relIntact.Pack(), answer.ulPacked);
    }
}

TEST_F(HostileFiles, EveryCaseGivesAReleaseThatFileCanGive)
{
    // Every release the ladder can name, and nothing else.
    const std::vector<Release> ladder = vormelind_test::GetLadderReleases();
    int cCases = 0;
    int rgcByExpect[EXPECT_COUNT] = {};
    int cReadable = 0;
    for (const Slot &slot : GetSlots()) {
        const Bytes base = MakeSlotBase(s_seed, slot);
        CaseMaker maker(s_seed, base);
        int rgcByCategory[CATEGORY_COUNT] = {};
        for (const HostileCase &hostile : maker.MakeAll()) {
            SCOPED_TRACE(slot.strName + ": " + hostile.strLabel);
            const DXAnswer answer = RunCase(slot, hostile);
            ++cCases;
            ++rgcByExpect[hostile.eExpect];
            ++rgcByCategory[hostile.eCategory];
            cReadable += answer.ulPacked != NONE.Pack() ? 1 : 0;

            EXPECT_EQ(VORMELIND_S_OK, answer.hr);
            EXPECT_TRUE(IsIn(ladder, answer.ulPacked))
                << DescribeRelease(answer.ulPacked)
                << " is no release of tests/support/ladder.json: the module's ladder "
                   "(dxver/ladder.h) names a release the table lacks";
            EXPECT_TRUE(IsIn(slot.reachable, answer.ulPacked))
                << DescribeRelease(answer.ulPacked) << " is no release that " << slot.strName
                << " alone can give by the steps of tests/support/ladder.json: the module "
                   "read another file, or dxver/ladder.h and the table disagree";
            EXPECT_EQ(vormelind_test::FormatPackedDXVer(answer.ulPacked), answer.strText);
            EXPECT_TRUE(AreHeapsIntact());
            if (hostile.eExpect == EXPECT_INTACT) {
                EXPECT_EQ(slot.relIntact.Pack(), answer.ulPacked)
                    << "this damage leaves the fixed part intact: "
                    << "the seed alone: "
                    << ExplainMismatch(slot, slot.relIntact.Pack(), answer.ulPacked);
            } else if (hostile.eExpect == EXPECT_NONE) {
                EXPECT_EQ(NONE.Pack(), answer.ulPacked)
                    << "this damage leaves no version to read: "
                    << ExplainMismatch(slot, NONE.Pack(), answer.ulPacked);
            }
        }
        // Every kind of damage reached every ladder name.
        for (int iCategory = 0; iCategory < CATEGORY_COUNT; ++iCategory)
            EXPECT_NE(0, rgcByCategory[iCategory])
                << slot.strName << ": no case of " << CATEGORY_NAMES[iCategory];
    }
    printf("hostile: %d cases over %u ladder names (%d with the fixed part intact, %d with no "
           "version to read, %d bounded); %d read as a release, %d as none\n",
           cCases, static_cast<unsigned>(GetSlots().size()), rgcByExpect[EXPECT_INTACT],
           rgcByExpect[EXPECT_NONE], rgcByExpect[EXPECT_BOUNDED], cReadable, cCases - cReadable);
    for (int iExpect = 0; iExpect < EXPECT_COUNT; ++iExpect)
        EXPECT_NE(0, rgcByExpect[iExpect]) << "no case of expectation " << iExpect;
}

} // namespace
