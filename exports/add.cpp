// Exports Add.
#include "vormelind.h"

extern "C" int __cdecl Add(int nA, int nB)
{
    // Unsigned arithmetic wraps by definition; signed overflow would not.
    return static_cast<int>(static_cast<unsigned int>(nA) + static_cast<unsigned int>(nB));
}
