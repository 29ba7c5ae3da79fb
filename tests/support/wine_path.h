// Paths of the build machine as a program under Wine names them: the Unix
// root is drive Z:, and Windows separates with backslashes.
#pragma once

#include <string>

namespace vormelind_test
{

// A Unix path gets Z: in front; a path that already has a drive keeps it.
inline std::string ToWinePath(const std::string &strPath)
{
    std::string strWine = !strPath.empty() && strPath[0] == '/' ? "Z:" + strPath : strPath;
    for (char &ch : strWine) {
        if (ch == '/')
            ch = '\\';
    }
    return strWine;
}

} // namespace vormelind_test
