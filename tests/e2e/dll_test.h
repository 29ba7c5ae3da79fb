// What the end-to-end tests of the built Vormelind.dll share: the module
// under test, how a test loads it, and its exports.
#ifndef VORMELIND_E2E_DLL_TEST_H
#define VORMELIND_E2E_DLL_TEST_H

#include <gtest/gtest.h>
#include <windows.h>

#include "module.h"

namespace vormelind_e2e
{

// The module under test: the build tree's, or the one VORMELIND_TEST_DLL
// names (e2e.unwind_needed gives a copy without unwind data).
extern const char *const kDllPath;

struct ExportCase {
    const char *pszName;
    WORD wOrdinal;
};

// Every export with its ordinal.
extern const ExportCase kExports[4];

} // namespace vormelind_e2e

// Each test holds one reference on the module for its length.
#define ASSERT_LOADED(module)                                                                      \
    ASSERT_TRUE((module).Load(vormelind_e2e::kDllPath))                                            \
        << "loading " << vormelind_e2e::kDllPath << " failed, error " << (module).GetLoadError()
#define ASSERT_LOADED_AS_DATA(module)                                                              \
    ASSERT_TRUE((module).LoadAsData(vormelind_e2e::kDllPath))                                      \
        << "loading " << vormelind_e2e::kDllPath << " failed, error " << (module).GetLoadError()

#endif
