// The public header, which stops at an #error unless the target is Windows.
#pragma once

#define _WIN32 1
#include_next <vormelind.h>
#undef _WIN32
