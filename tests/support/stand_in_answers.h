/*
 * Add, GetOSVer and GetSPVer of a stand-in for Vormelind.dll that answers
 * as the module may (a sum, Windows 7 x64, service pack 1). A stand-in's one
 * source file that includes this defines its own GetDXVer, where its fault
 * lies, beside them.
 */
#ifndef VORMELIND_TEST_STAND_IN_ANSWERS_H
#define VORMELIND_TEST_STAND_IN_ANSWERS_H

__declspec(dllexport) int __cdecl Add(int nA, int nB)
{
    return (int)((unsigned)nA + (unsigned)nB);
}

__declspec(dllexport) unsigned long __cdecl GetOSVer(void)
{
    return 0x20090002UL;
}

__declspec(dllexport) unsigned short __cdecl GetSPVer(void)
{
    return 1;
}

#endif
