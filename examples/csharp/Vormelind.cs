// Vormelind.cs - a host in C# that loads Vormelind.dll and prints what its
// four exports answer. It runs on the .NET Framework 4.7.1 and later and on
// .NET Core and .NET 5 and later, built for x86, x64, ARM64 or AnyCPU:
//
//     csc Vormelind.cs        (or in any project, as its one source file)
//
// A process loads the module of its own architecture, and an AnyCPU program
// runs as whichever the machine's .NET chooses, so it picks the kit when it
// runs: beside the program, win32\Vormelind.dll from the win32 kit for an
// x86 process, win64\ from the win64 kit for x64, arm64\ from the arm64 kit
// for ARM64. A program built for one architecture ships only its own.
//
// It loads the module by a full path, the one named on its command line or
// else the one above, with LoadLibraryW before the first call; DllImport
// then takes the module already loaded under that name. Every export is
// cdecl: DllImport's default on 32-bit x86 is stdcall.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

// Only System32 is searched for a module DllImport names that is not
// already loaded: never the program's folder or the current one, where
// anyone may have put a Vormelind.dll.
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.System32)]

static class Vormelind
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern IntPtr LoadLibraryW(string lpLibFileName);

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int Add(int nA, int nB);

    // C#'s long is 64 bits: C's long and unsigned long are int and uint.
    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int GetDXVer(out uint pVersion, [Out] byte[] pszVersion,
                                      int cchVersion);

    // Or the text as a StringBuilder: new StringBuilder(25), and its Capacity.
    [DllImport("Vormelind.dll", EntryPoint = "GetDXVer", CharSet = CharSet.Ansi,
               CallingConvention = CallingConvention.Cdecl)]
    public static extern int GetDXVerText(out uint pVersion, StringBuilder pszVersion,
                                          int cchVersion);

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern uint GetOSVer();

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern ushort GetSPVer();

    // The kit whose module a process of this architecture loads.
    public static string Kit()
    {
        switch (RuntimeInformation.ProcessArchitecture)
        {
        case Architecture.X86: return "win32";
        case Architecture.X64: return "win64";
        case Architecture.Arm64: return "arm64";
        default: return null;
        }
    }

    // Loads the module at path; null, or why not in words.
    public static string Load(string path)
    {
        if (!File.Exists(path))
            return "there is no module at " + path;
        if (LoadLibraryW(path) == IntPtr.Zero)
        {
            int error = Marshal.GetLastWin32Error();
            return string.Format("cannot load {0}: error {1} ({2})", path, error,
                error == 193 ? "not a DLL for this " + RuntimeInformation.ProcessArchitecture +
                               " process: it takes the " + Kit() + " kit's Vormelind.dll"
                             : new System.ComponentModel.Win32Exception(error).Message);
        }
        return null;
    }
}

static class Program
{
    static int Main(string[] args)
    {
        string kit = Vormelind.Kit();
        if (kit == null)
        {
            Console.Error.WriteLine("vormelind-host: no kit for a {0} process",
                                    RuntimeInformation.ProcessArchitecture);
            return 1;
        }
        string path = args.Length > 0
            ? Path.GetFullPath(args[0])
            : Path.Combine(AppContext.BaseDirectory, kit, "Vormelind.dll");
        string why = Vormelind.Load(path);
        if (why != null)
        {
            Console.Error.WriteLine("vormelind-host: " + why);
            return 1;
        }
        Console.WriteLine("Add(2, 3) = {0}", Vormelind.Add(2, 3));
        Console.WriteLine("GetOSVer() = 0x{0:X8}", Vormelind.GetOSVer());
        Console.WriteLine("GetSPVer() = {0}", Vormelind.GetSPVer());
        var text = new byte[25]; // always holds the whole text
        uint packed;
        if (Vormelind.GetDXVer(out packed, text, text.Length) < 0)
            return 1;
        Console.WriteLine("GetDXVer() = {0}, packed 0x{1:X8}",
                          Encoding.ASCII.GetString(text, 0, Array.IndexOf(text, (byte)0)), packed);
        return 0;
    }
}
