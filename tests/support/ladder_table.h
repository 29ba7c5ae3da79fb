// The file ladder's steps, as C++: the rows are made from
// tests/support/ladder.json when the build is configured (ladder_data.h), and
// this header gives them their types and the questions the tests ask of them.
// The unit tests hold the module's ladder against this table; the end-to-end
// cases and their fixtures, the files the suites back up, the hostile-files
// slots and the benchmark's reads are all made from it. Needs no test
// framework, so the benchmark uses it too.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vormelind_test
{

enum StepKind {
    STEP_PLAIN,   // passes at or above its threshold, whatever the first part
    STEP_GATED,   // first part 4: at or above the threshold; first part 5: at or
                  // above the second threshold (through CompareVer64); else never
    STEP_READABLE // passes whenever the file reads, whatever its version
};

struct LadderStep {
    int nRead;           // the read whose version the step's test looks at, from 1
    const char *pszFile; // as named in the system directory
    StepKind eKind;
    WORD rgwThreshold[4];  // a.b.c.d; for a gated step, the one with first part 4
    WORD rgwThreshold5[4]; // a gated step's threshold with first part 5
    int nMajor;            // the release a passing test writes
    int nMinor;
    char chLetter; // ' ' for none
};

// A file that Wine ships under a ladder name, and its version.
struct WineLadderFile {
    const char *pszFile;
    WORD rgwVer[4];
};

} // namespace vormelind_test

// LADDER_STEPS, oldest release first (every test that passes overwrites the
// answer, and the last step ends the ladder), and WINE_LADDER_FILES, what
// Wine 8 ships in a prefix's system directory under the ladder's names and at
// which version (dx.ladder holds it against its prefix).
#include "ladder_data.h"

namespace vormelind_test
{

// A release of the ladder: major, minor and letter (' ' for none).
struct LadderRelease {
    int nMajor;
    int nMinor;
    char chLetter;

    bool operator==(const LadderRelease &other) const
    {
        return nMajor == other.nMajor && nMinor == other.nMinor && chLetter == other.chLetter;
    }
    bool operator!=(const LadderRelease &other) const { return !(*this == other); }

    unsigned long Pack() const
    {
        const unsigned long ulIndex = chLetter == ' ' ? 0 : chLetter - 'a' + 1;
        return static_cast<unsigned long>(nMajor) * 65536 +
               static_cast<unsigned long>(nMinor) * 256 + ulIndex;
    }
};

const LadderRelease RELEASE_NONE = {0, 0, ' '};

inline LadderRelease GetRelease(const LadderStep &step)
{
    return {step.nMajor, step.nMinor, step.chLetter};
}

// a.b.c.d as one 64-bit version: a and b in the most significant word.
inline ULONGLONG ToFileVer(const WORD rgwVer[4])
{
    return static_cast<ULONGLONG>(rgwVer[0]) << 48 | static_cast<ULONGLONG>(rgwVer[1]) << 32 |
           static_cast<ULONGLONG>(rgwVer[2]) << 16 | rgwVer[3];
}

inline WORD GetFirstPart(ULONGLONG ullVer)
{
    return static_cast<WORD>(ullVer >> 48);
}

// A name of letters, digits and underscores for a file at a version, as
// test names want it: "d3d8_5_1_2600_901" for d3d8.dll at 5.1.2600.901.
inline std::string GetFileVerName(const char *pszFile, ULONGLONG ullVer)
{
    std::string strName(pszFile);
    strName = strName.substr(0, strName.find('.'));
    for (int iPart = 3; iPart >= 0; --iPart)
        strName += "_" + std::to_string(static_cast<unsigned>((ullVer >> (16 * iPart)) & 0xFFFF));
    return strName;
}

// Whether a file at ullVer passes the step's test, as the table says.
inline bool PassesStep(const LadderStep &step, ULONGLONG ullVer)
{
    switch (step.eKind) {
    case STEP_PLAIN:
        return ullVer >= ToFileVer(step.rgwThreshold);
    case STEP_GATED:
        if (GetFirstPart(ullVer) == 4)
            return ullVer >= ToFileVer(step.rgwThreshold);
        if (GetFirstPart(ullVer) == 5)
            return ullVer >= ToFileVer(step.rgwThreshold5);
        return false;
    case STEP_READABLE:
        return true;
    }
    return false;
}

// Whether the step's test asks CompareVer64: a gated one on a first part of 5.
inline bool AsksCompare(const LadderStep &step, ULONGLONG ullVer)
{
    return step.eKind == STEP_GATED && GetFirstPart(ullVer) == 5;
}

// The steps that run after each read, one entry per read in the ladder's order.
inline std::vector<std::vector<const LadderStep *>> GetLadderReadSteps()
{
    std::vector<std::vector<const LadderStep *>> reads;
    for (const LadderStep &step : LADDER_STEPS) {
        if (reads.size() < static_cast<size_t>(step.nRead))
            reads.resize(step.nRead);
        reads[step.nRead - 1].push_back(&step);
    }
    return reads;
}

// The file of every read, in the ladder's order (a file read again appears again).
inline std::vector<std::string> GetLadderReads()
{
    std::vector<std::string> files;
    for (const std::vector<const LadderStep *> &steps : GetLadderReadSteps())
        files.push_back(steps.empty() ? std::string() : steps.front()->pszFile);
    return files;
}

// The file of the last step, which ends the ladder whatever its version.
inline const char *GetFinalFile()
{
    return LADDER_STEPS[sizeof(LADDER_STEPS) / sizeof(LADDER_STEPS[0]) - 1].pszFile;
}

// Every file the ladder reads, once each, in the order of its first read.
inline std::vector<std::string> GetLadderFiles()
{
    std::vector<std::string> files;
    for (const LadderStep &step : LADDER_STEPS) {
        bool fSeen = false;
        for (const std::string &strFile : files)
            fSeen = fSeen || strFile == step.pszFile;
        if (!fSeen)
            files.push_back(step.pszFile);
    }
    return files;
}

// Every step of one file, in the ladder's order.
inline std::vector<const LadderStep *> GetFileSteps(const std::string &strFile)
{
    std::vector<const LadderStep *> steps;
    for (const LadderStep &step : LADDER_STEPS) {
        if (strFile == step.pszFile)
            steps.push_back(&step);
    }
    return steps;
}

// Every release the ladder can name, none included, each once.
inline std::vector<LadderRelease> GetLadderReleases()
{
    std::vector<LadderRelease> releases = {RELEASE_NONE};
    for (const LadderStep &step : LADDER_STEPS) {
        bool fSeen = false;
        for (const LadderRelease &rel : releases)
            fSeen = fSeen || rel == GetRelease(step);
        if (!fSeen)
            releases.push_back(GetRelease(step));
    }
    return releases;
}

// A readable file of a system directory, by name, and the version it carries.
struct FileEntry {
    const char *pszFile;
    ULONGLONG ullVer;
};

inline const FileEntry *FindFileByName(const std::vector<FileEntry> &files, const char *pszFile)
{
    for (const FileEntry &file : files) {
        if (std::string(file.pszFile) == pszFile)
            return &file;
    }
    return NULL;
}

// The answer the table gives when the files are readable at their versions
// and every other one is not: the release of the last step that passes.
inline LadderRelease GetTableAnswer(const std::vector<FileEntry> &files)
{
    LadderRelease answer = RELEASE_NONE;
    for (const LadderStep &step : LADDER_STEPS) {
        const FileEntry *pFile = FindFileByName(files, step.pszFile);
        if (pFile && PassesStep(step, pFile->ullVer))
            answer = GetRelease(step);
    }
    return answer;
}

// What Wine ships, as file versions.
inline std::vector<FileEntry> GetWineLadderFiles()
{
    std::vector<FileEntry> files;
    for (const WineLadderFile &file : WINE_LADDER_FILES)
        files.push_back({file.pszFile, ToFileVer(file.rgwVer)});
    return files;
}

} // namespace vormelind_test
