/* Add's three instructions in a module of their own, with no imports and no
 * entry point. The benchmark calls it as it calls the export: through a
 * pointer from GetProcAddress into another loaded image. The same function
 * in the host's own image is no fair bare side: measured on this project's
 * build machine, calls into the host's image and calls into a module took
 * either the same time or up to 1.6x apart, changing within one process,
 * while two modules' copies stayed within 1% of each other. */
__declspec(dllexport) int __cdecl Add(int nA, int nB)
{
    /* Unsigned arithmetic wraps by definition, as the export's does. */
    return (int)((unsigned int)nA + (unsigned int)nB);
}
