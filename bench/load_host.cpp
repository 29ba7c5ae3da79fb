// The module's load against an empty module's and against the stand-in's
// (the module's imports and nothing else), from a host that imports
// KERNEL32 and msvcrt alone. The main benchmark host imports OLE32, OLEAUT32
// and USER32 for its bare sequences, so there the module's own imports are
// loaded already and a load only binds them; a plain host that has no OLE
// loaded pays for loading and unloading those DLLs with each cycle.
//
// Usage: vormelind_bench_load <Vormelind.dll> <empty.dll> <stand-in.dll>
#include <windows.h>

#include <stdio.h>

#include <string>

#include "bench_rounds.h"
#include "wine_path.h"

namespace
{

// A cycle costs about ten times what it costs in the main host.
const vormelind_bench::RoundPlan LOAD_PLAN = {301, 1};

std::string g_strModule;
std::string g_strEmpty;
std::string g_strStandIn;

void RunLoadModule(int cCycles)
{
    vormelind_bench::CycleLoad(g_strModule, cCycles);
}

void RunLoadEmpty(int cCycles)
{
    vormelind_bench::CycleLoad(g_strEmpty, cCycles);
}

void RunLoadStandIn(int cCycles)
{
    vormelind_bench::CycleLoad(g_strStandIn, cCycles);
}

// What this host is for: neither OLE DLL is loaded before the module is.
bool HasNoOle()
{
    const char *const rgpszOle[] = {"ole32.dll", "oleaut32.dll"};
    for (const char *pszName : rgpszOle) {
        if (GetModuleHandleA(pszName)) {
            fprintf(stderr, "%s is loaded before the module: this host measures nothing\n",
                    pszName);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: vormelind_bench_load <Vormelind.dll> <empty.dll> <stand-in.dll>\n");
        return 2;
    }
    if (!HasNoOle())
        return 1;
    g_strModule = vormelind_test::ToWinePath(argv[1]);
    g_strEmpty = vormelind_test::ToWinePath(argv[2]);
    g_strStandIn = vormelind_test::ToWinePath(argv[3]);
    vormelind_bench::PrintHeader("load path in a host without OLE32 and OLEAUT32 loaded");
    vormelind_bench::MeasureRow(vormelind_bench::LOAD_MEASURE, RunLoadModule, RunLoadEmpty,
                                LOAD_PLAN, vormelind_bench::LOAD_TARGET);
    vormelind_bench::MeasureRow(vormelind_bench::LOAD_STAND_IN_MEASURE, RunLoadModule,
                                RunLoadStandIn, LOAD_PLAN, vormelind_bench::LOAD_STAND_IN_TARGET);
    fflush(stdout);
    return 0;
}
