// Reading a version resource the way the tests need it: the PE structures of
// a module file down to its version resource, and the tree of blocks inside
// the resource. Every field is read through the structures of <winnt.h> and
// <winver.h>, by offsetof, and every read is checked against the bytes given.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

namespace vormelind_test
{

typedef std::vector<BYTE> Bytes;

// The head of every block of a version resource (the root VS_VERSION_INFO,
// StringFileInfo, a string table, a string, VarFileInfo, Translation).
// <winver.h> declares only the fixed part; this is the layout around it.
struct VersionBlockHeader {
    WORD wLength;      // the whole block, its children included
    WORD wValueLength; // in characters for text, in bytes for binary values
    WORD wType;        // VERSION_BLOCK_TEXT or VERSION_BLOCK_BINARY
    WCHAR szKey[1];    // zero-terminated; the value follows on a 32-bit boundary
};

const WORD VERSION_BLOCK_BINARY = 0;
const WORD VERSION_BLOCK_TEXT = 1;

// A T from the bytes at off, when all of it lies inside them.
template <class T> bool ReadAt(const BYTE *pbBase, size_t cbLimit, size_t off, T *pValue)
{
    if (off > cbLimit || cbLimit - off < sizeof(T))
        return false;
    memcpy(pValue, pbBase + off, sizeof(T));
    return true;
}

template <class T> bool ReadAt(const Bytes &bytes, size_t off, T *pValue)
{
    return ReadAt(bytes.data(), bytes.size(), off, pValue);
}

inline size_t AlignToDword(size_t cb)
{
    return (cb + 3) & ~static_cast<size_t>(3);
}

// One block of the tree, with where its parts lie in the bytes parsed.
struct VersionBlock {
    size_t off = 0; // the block's first byte
    VersionBlockHeader header = {};
    std::string strKey; // as ASCII (every key of ours is)
    size_t offValue = 0;
    size_t cbValue = 0;
    std::string strValue; // text as ASCII, binary values byte for byte
    std::vector<VersionBlock> children;
};

// UTF-16 text up to its zero or cchMax characters, as ASCII.
inline std::string ReadVersionText(const BYTE *pbText, size_t cchMax)
{
    std::string str;
    for (size_t ich = 0; ich < cchMax; ++ich) {
        WCHAR wch;
        memcpy(&wch, pbText + ich * sizeof(WCHAR), sizeof(wch));
        if (wch == 0)
            break;
        str += wch < 0x80 ? static_cast<char>(wch) : '?';
    }
    return str;
}

// Parses the block at off and every block below it, each within its
// parent. False for a block that does not fit or holds less than its head.
inline bool ParseVersionBlock(const BYTE *pbBase, size_t cbLimit, size_t off, VersionBlock *pBlock)
{
    pBlock->off = off;
    VersionBlockHeader &header = pBlock->header;
    if (!ReadAt(pbBase, cbLimit, off, &header))
        return false;
    const size_t offKey = off + offsetof(VersionBlockHeader, szKey);
    const size_t offEnd = off + header.wLength;
    if (header.wLength < offsetof(VersionBlockHeader, szKey) || offEnd > cbLimit)
        return false;

    pBlock->strKey = ReadVersionText(pbBase + offKey, (offEnd - offKey) / sizeof(WCHAR));
    pBlock->offValue = AlignToDword(offKey + (pBlock->strKey.size() + 1) * sizeof(WCHAR));
    const bool fText = header.wType == VERSION_BLOCK_TEXT;
    pBlock->cbValue = fText ? header.wValueLength * sizeof(WCHAR) : header.wValueLength;
    if (pBlock->offValue + pBlock->cbValue > offEnd)
        return false;
    const BYTE *pbValue = pbBase + pBlock->offValue;
    if (fText)
        pBlock->strValue = ReadVersionText(pbValue, header.wValueLength);
    else
        pBlock->strValue.assign(reinterpret_cast<const char *>(pbValue), pBlock->cbValue);

    for (size_t offChild = AlignToDword(pBlock->offValue + pBlock->cbValue); offChild < offEnd;) {
        VersionBlock child;
        if (!ParseVersionBlock(pbBase, offEnd, offChild, &child))
            return false;
        offChild = AlignToDword(offChild + child.header.wLength);
        pBlock->children.push_back(child);
    }
    return true;
}

inline const VersionBlock *FindChild(const VersionBlock &block, const char *pszKey)
{
    for (const VersionBlock &child : block.children) {
        if (child.strKey == pszKey)
            return &child;
    }
    return nullptr;
}

// Where the structures of a PE file lie, from its headers down to the data
// entry of its first version resource, as offsets into the file.
struct PeResourceLayout {
    DWORD offNt = 0;        // IMAGE_NT_HEADERS32 or IMAGE_NT_HEADERS64
    DWORD offResDir = 0;    // the resource entry of the data directory
    DWORD offSections = 0;  // the section table
    WORD cSections = 0;     // its IMAGE_SECTION_HEADERs
    DWORD offRsrcRoot = 0;  // the root IMAGE_RESOURCE_DIRECTORY
    DWORD offTypeEntry = 0; // its RT_VERSION entry
    DWORD offNameDir = 0;   // the directory of version resources
    DWORD offLangDir = 0;   // the languages of the first one
    DWORD offDataEntry = 0; // the IMAGE_RESOURCE_DATA_ENTRY of the first language
    DWORD offVersion = 0;   // the version resource itself
    DWORD cbVersion = 0;
};

// The file offset of a relative virtual address, through the section that
// holds it in the file.
inline bool MapRva(const Bytes &bytes, const PeResourceLayout &layout, DWORD dwRva, DWORD *pOff)
{
    for (WORD iSection = 0; iSection < layout.cSections; ++iSection) {
        IMAGE_SECTION_HEADER section;
        if (!ReadAt(bytes, layout.offSections + iSection * sizeof(section), &section))
            return false;
        if (dwRva >= section.VirtualAddress &&
            dwRva - section.VirtualAddress < section.SizeOfRawData) {
            *pOff = dwRva - section.VirtualAddress + section.PointerToRawData;
            return *pOff < bytes.size();
        }
    }
    return false;
}

// The directory that the first entry of the directory at offDir leads to.
inline bool FollowFirstEntry(const Bytes &bytes, DWORD offRsrcRoot, DWORD offDir, DWORD *pOffNext)
{
    IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
    if (!ReadAt(bytes, offDir + sizeof(IMAGE_RESOURCE_DIRECTORY), &entry))
        return false;
    *pOffNext = offRsrcRoot + (entry.OffsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY);
    return true;
}

// The RT_VERSION entry among the root directory's entries, named and by id.
inline bool FindVersionType(const Bytes &bytes, PeResourceLayout *pLayout)
{
    IMAGE_RESOURCE_DIRECTORY root;
    if (!ReadAt(bytes, pLayout->offRsrcRoot, &root))
        return false;
    const DWORD cEntries = root.NumberOfNamedEntries + root.NumberOfIdEntries;
    for (DWORD iEntry = 0; iEntry < cEntries; ++iEntry) {
        const DWORD offEntry =
            pLayout->offRsrcRoot + sizeof(root) + iEntry * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
        IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
        if (!ReadAt(bytes, offEntry, &entry))
            return false;
        if (entry.Name == reinterpret_cast<ULONG_PTR>(RT_VERSION)) {
            pLayout->offTypeEntry = offEntry;
            pLayout->offNameDir =
                pLayout->offRsrcRoot + (entry.OffsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY);
            return true;
        }
    }
    return false;
}

// The headers' part of the layout, and the resource directory, for the
// optional header of IMAGE_NT_HEADERS (PE32 or PE32+).
template <typename NtHeaders>
inline bool ReadNtHeaders(const Bytes &bytes, PeResourceLayout *pLayout,
                          IMAGE_DATA_DIRECTORY *pResources)
{
    NtHeaders nt;
    if (!ReadAt(bytes, pLayout->offNt, &nt))
        return false;
    pLayout->offResDir = pLayout->offNt + offsetof(NtHeaders, OptionalHeader.DataDirectory) +
                         IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof(IMAGE_DATA_DIRECTORY);
    pLayout->offSections =
        pLayout->offNt + offsetof(NtHeaders, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    pLayout->cSections = nt.FileHeader.NumberOfSections;
    *pResources = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    return true;
}

// Walks the headers and resource tree of a 32-bit (PE32) or 64-bit (PE32+)
// PE file to its first version resource.
inline bool FindVersionResource(const Bytes &bytes, PeResourceLayout *pLayout)
{
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(bytes, 0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    // Signature, file header and optional-header magic lie alike in both.
    IMAGE_NT_HEADERS32 nt;
    pLayout->offNt = static_cast<DWORD>(dos.e_lfanew);
    if (!ReadAt(bytes, pLayout->offNt, &nt) || nt.Signature != IMAGE_NT_SIGNATURE)
        return false;
    IMAGE_DATA_DIRECTORY resources;
    bool fRead = false;
    if (nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        fRead = ReadNtHeaders<IMAGE_NT_HEADERS32>(bytes, pLayout, &resources);
    else if (nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        fRead = ReadNtHeaders<IMAGE_NT_HEADERS64>(bytes, pLayout, &resources);
    if (!fRead)
        return false;
    if (!MapRva(bytes, *pLayout, resources.VirtualAddress, &pLayout->offRsrcRoot) ||
        !FindVersionType(bytes, pLayout) ||
        !FollowFirstEntry(bytes, pLayout->offRsrcRoot, pLayout->offNameDir, &pLayout->offLangDir) ||
        !FollowFirstEntry(bytes, pLayout->offRsrcRoot, pLayout->offLangDir, &pLayout->offDataEntry))
        return false;
    IMAGE_RESOURCE_DATA_ENTRY data;
    if (!ReadAt(bytes, pLayout->offDataEntry, &data) ||
        !MapRva(bytes, *pLayout, data.OffsetToData, &pLayout->offVersion))
        return false;
    pLayout->cbVersion = data.Size;
    return true;
}

} // namespace vormelind_test
