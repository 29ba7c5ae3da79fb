// Names for the rows of parameterised tests: every case table names its rows
// with a pszName of letters, digits and underscores, as gtest wants for a
// test name, and a row prints as that name in failure messages and test lists.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vormelind_test
{

// The name generator for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class TCase> std::string operator()(const testing::TestParamInfo<TCase> &info) const
    {
        return info.param.pszName;
    }
};

// gtest prints a parameter through an operator<< that argument-dependent
// lookup finds, so a test file's namespace that holds its case tables takes
// this in with `using vormelind_test::operator<<;`. Only types with a pszName
// match. (A PrintTo template would be ambiguous with gtest's own.)
template <class TCase>
auto operator<<(std::ostream &os, const TCase &tc) -> decltype(tc.pszName, os)
{
    return os << tc.pszName;
}

} // namespace vormelind_test
