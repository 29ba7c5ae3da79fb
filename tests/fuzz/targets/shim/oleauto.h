// VARIANT and BSTR as the module's query reads them.
#pragma once

#include <windows.h>

// Lays out a 16-byte VARIANT: four 16-bit words, then an 8-byte union. The tag vt decides which
// union member may be read.
typedef WCHAR *BSTR;
typedef unsigned short VARTYPE;

enum VARENUM {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_UI4 = 19,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0xfff,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONG ulVal;
        BSTR bstrVal;
        ULONG *pulVal;
        BSTR *pbstrVal;
        void *parray;
    };
};
