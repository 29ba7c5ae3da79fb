// Names for the rows of parameterised tests: every case table names its rows
// with a pszName (or, for rows made from a table, a strName) of letters,
// digits and underscores, as gtest wants for a test name, and a row prints as
// that name in failure messages and test lists.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vormelind_test
{

template <class TCase> auto GetCaseName(const TCase &tc) -> decltype(std::string(tc.pszName))
{
    return tc.pszName;
}

template <class TCase> auto GetCaseName(const TCase &tc) -> decltype(std::string(tc.strName))
{
    return tc.strName;
}

// The name generator for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class TCase> std::string operator()(const testing::TestParamInfo<TCase> &info) const
    {
        return GetCaseName(info.param);
    }
};

// gtest prints a parameter through an operator<< that argument-dependent
// lookup finds, so a test file's namespace that holds its case tables takes
// this in with `using vormelind_test::operator<<;`. Only types with a name
// match. (A PrintTo template would be ambiguous with gtest's own.)
template <class TCase>
auto operator<<(std::ostream &os, const TCase &tc) -> decltype(GetCaseName(tc), os)
{
    return os << GetCaseName(tc);
}

} // namespace vormelind_test
