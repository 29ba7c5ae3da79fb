// Vormelind.Interop.cs - the managed binding of the NuGet package Vormelind:
// it loads the package's Vormelind.dll for the process's architecture by its
// full path and calls its four exports. The assembly is Vormelind.Interop.dll,
// named apart from the module, so that both can lie in one output folder.
//
// The module is looked for beside this assembly, where the SDK lays a
// package's native files out: runtimes/<rid>/native/ (a build or a publish
// for any runtime), the folder itself (a publish for one runtime), and
// ../../runtimes/<rid>/native/ (the package's own folder in the NuGet cache,
// where `dotnet run` takes it from). Never by a bare name: Windows, and .NET's
// DllImport, would take a Vormelind.dll from the program's or the current
// folder first. Its exports are called through pointers that GetProcAddress
// gives for that very module, each declared cdecl: DllImport's and a
// delegate's default on 32-bit x86 is stdcall.
using System;
using System.ComponentModel;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace Vormelind.Interop
{
    /// <summary>What GetDXVer answers: the version as text ("9.0c") and packed
    /// (major &lt;&lt; 16 | minor &lt;&lt; 8 | letter index, 1 = a).</summary>
    public struct DXVersion
    {
        public DXVersion(string text, uint packed)
        {
            Text = text;
            Packed = packed;
        }

        public string Text { get; }
        public uint Packed { get; }
        public int Major { get { return (int)(Packed >> 16); } }
        public int Minor { get { return (int)((Packed >> 8) & 0xFF); } }

        /// <summary>The letter ('c' of 9.0c), or '\0' for none.</summary>
        public char Letter
        {
            get
            {
                uint index = Packed & 0xFF;
                return index >= 1 && index <= 26 ? (char)('a' - 1 + index) : '\0';
            }
        }

        public override string ToString() { return Text; }
    }

    /// <summary>The module's four exports. The first call loads the module
    /// that fits the process (or the one given to <see cref="Load"/>); a
    /// module that cannot be used throws DllNotFoundException or
    /// BadImageFormatException, whose message says what is wrong.</summary>
    public static class VormelindModule
    {
        // The exports' types, as vormelind.h declares them: C's int, long and
        // unsigned long are 32 bits on Windows, in 64-bit processes too. Each
        // is named after its export, with Proc added.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int AddProc(int nA, int nB);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int GetDXVerProc(out uint pVersion, [Out] byte[] pszVersion,
                                           int cchVersion);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate uint GetOSVerProc();

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate ushort GetSPVerProc();

        sealed class Exports
        {
            public string Path;
            public AddProc Add;
            public GetDXVerProc GetDXVer;
            public GetOSVerProc GetOSVer;
            public GetSPVerProc GetSPVer;
        }

        // A buffer of this many characters always holds the whole text.
        const int DXTextMax = 25;
        static readonly object s_lock = new object();
        static Exports s_exports;

        /// <summary>The full path of the module in use; loads it first.</summary>
        public static string Path { get { return Get().Path; } }

        /// <summary>Uses the module at this full path instead of the package's;
        /// before the first call only.</summary>
        public static void Load(string path)
        {
            if (path == null || !System.IO.Path.IsPathRooted(path))
                throw new ArgumentException("Load takes a full path to Vormelind.dll, not "
                                            + (path ?? "null"), "path");
            lock (s_lock)
            {
                if (s_exports != null)
                    throw new InvalidOperationException(
                        "Vormelind.dll is in use already, from " + s_exports.Path);
                s_exports = Bind(System.IO.Path.GetFullPath(path),
                                 RuntimeInformation.ProcessArchitecture);
            }
        }

        public static int Add(int a, int b) { return Get().Add(a, b); }
        public static uint GetOSVer() { return Get().GetOSVer(); }
        public static ushort GetSPVer() { return Get().GetSPVer(); }

        /// <summary>The DirectX version, from the diagnostic provider where it
        /// answers. The provider is an apartment-threaded COM object: from a
        /// thread in the multithreaded apartment (the main thread of a .NET
        /// Core program, for one) the module cannot create it and answers
        /// from the files alone, without the letter. So a thread that is not
        /// in a single-threaded apartment asks from one of its own.</summary>
        public static DXVersion GetDXVer()
        {
            Exports exports = Get();
            if (Thread.CurrentThread.GetApartmentState() == ApartmentState.STA)
                return AskDXVer(exports);
            DXVersion answer = default(DXVersion);
            Exception failed = null;
            var thread = new Thread(() => {
                try {
                    answer = AskDXVer(exports);
                } catch (Exception e) {
                    failed = e;
                }
            });
            thread.SetApartmentState(ApartmentState.STA);
            thread.Start();
            thread.Join();
            if (failed != null)
                throw failed;
            return answer;
        }

        static DXVersion AskDXVer(Exports exports)
        {
            var text = new byte[DXTextMax];
            uint packed;
            int hr = exports.GetDXVer(out packed, text, text.Length);
            if (hr < 0)
                throw new Win32Exception(hr, string.Format(
                    "GetDXVer of {0} failed: 0x{1:X8}", exports.Path, hr));
            int length = Array.IndexOf(text, (byte)0);
            return new DXVersion(Encoding.ASCII.GetString(text, 0, length < 0 ? 0 : length),
                                 packed);
        }

        static Exports Get()
        {
            lock (s_lock)
            {
                if (s_exports == null)
                {
                    Architecture arch = RuntimeInformation.ProcessArchitecture;
                    s_exports = Bind(Find(arch, BindingFolder()), arch);
                }
                return s_exports;
            }
        }

        // The folder of this assembly; the program's where it has no file of
        // its own (an app bundled into one file).
        static string BindingFolder()
        {
            string location = typeof(VormelindModule).GetTypeInfo().Assembly.Location;
            return string.IsNullOrEmpty(location) ? AppContext.BaseDirectory
                                                  : System.IO.Path.GetDirectoryName(location);
        }

        // ---- which module ---------------------------------------------------

        // The runtime identifier of the package's module for each architecture,
        // and the COFF machine of its image.
        internal static string Rid(Architecture arch)
        {
            switch (arch)
            {
            case Architecture.X86: return "win-x86";
            case Architecture.X64: return "win-x64";
            case Architecture.Arm64: return "win-arm64";
            default: return null;
            }
        }

        internal static int MachineOf(Architecture arch)
        {
            switch (arch)
            {
            case Architecture.X86: return 0x014C;
            case Architecture.X64: return 0x8664;
            case Architecture.Arm64: return 0xAA64;
            default: return -1;
            }
        }

        static string MachineName(int machine)
        {
            switch (machine)
            {
            case 0x014C: return "x86";
            case 0x8664: return "x64";
            case 0xAA64: return "Arm64";
            default: return string.Format("machine 0x{0:X4}", machine);
            }
        }

        // Where a module for arch may lie, seen from the binding's folder, in
        // the order they are tried.
        internal static string[] Candidates(Architecture arch, string folder)
        {
            string rid = Rid(arch);
            string native = System.IO.Path.Combine("runtimes", rid, "native", "Vormelind.dll");
            return new[] {
                System.IO.Path.Combine(folder, native),
                System.IO.Path.Combine(folder, "Vormelind.dll"),
                System.IO.Path.GetFullPath(System.IO.Path.Combine(folder, "..", "..", native)),
            };
        }

        // The module for a process of arch, seen from the binding's folder: the
        // first candidate that is there, which must be built for arch.
        internal static string Find(Architecture arch, string folder)
        {
            if (Rid(arch) == null)
                throw new DllNotFoundException(string.Format(
                    "Vormelind has no module for this {0} process: the package holds one for "
                    + "x86, x64 and Arm64 processes (runtimes/win-x86, win-x64, win-arm64)",
                    arch));
            string[] candidates = Candidates(arch, folder);
            foreach (string path in candidates)
            {
                if (!File.Exists(path))
                    continue;
                CheckMachine(path, arch);
                return path;
            }
            throw new DllNotFoundException(string.Format(
                "there is no Vormelind.dll for this {0} process: looked for {1}. The NuGet "
                + "package Vormelind holds it in runtimes/{2}/native/: install the package, "
                + "or call VormelindModule.Load with the module's full path",
                arch, string.Join(", ", candidates), Rid(arch)));
        }

        // The COFF machine of a PE image; -1 for a file that is none.
        internal static int ReadMachine(string path)
        {
            var head = new byte[4096];
            int got;
            using (var f = File.OpenRead(path))
                got = f.Read(head, 0, head.Length);
            if (got < 0x40 || head[0] != 'M' || head[1] != 'Z')
                return -1;
            int pe = BitConverter.ToInt32(head, 0x3C);
            if (pe < 0 || pe > got - 6 || head[pe] != 'P' || head[pe + 1] != 'E' ||
                head[pe + 2] != 0 || head[pe + 3] != 0)
                return -1;
            return BitConverter.ToUInt16(head, pe + 4);
        }

        internal static void CheckMachine(string path, Architecture arch)
        {
            int machine = ReadMachine(path);
            if (machine == -1)
                throw new BadImageFormatException(path + " is not a Windows DLL", path);
            if (machine != MachineOf(arch))
                throw new BadImageFormatException(string.Format(
                    "{0} is built for {1}, not for this {2} process: it takes the module of "
                    + "runtimes/{3}/native/ in the package",
                    path, MachineName(machine), MachineName(MachineOf(arch)), Rid(arch)), path);
        }

        // ---- loading ---------------------------------------------------------

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryExW(string lpLibFileName, IntPtr hFile, uint dwFlags);

        [DllImport("kernel32.dll", CharSet = CharSet.Ansi, SetLastError = true,
                   BestFitMapping = false)]
        static extern IntPtr GetProcAddress(IntPtr hModule, string lpProcName);

        // The module's own imports from beside it and the system directory
        // only; where the system lacks these flags (Windows 7 without update
        // KB2533623), as LoadLibrary would, with its folder first.
        const uint LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;
        const uint LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x100;
        const uint LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800;
        const int ERROR_INVALID_PARAMETER = 87;

        static Exports Bind(string path, Architecture arch)
        {
            if (!File.Exists(path))
                throw new DllNotFoundException("there is no module at " + path);
            if (Rid(arch) != null)
                CheckMachine(path, arch);
            IntPtr module = LoadLibraryExW(path, IntPtr.Zero, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                                              LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (module == IntPtr.Zero && Marshal.GetLastWin32Error() == ERROR_INVALID_PARAMETER)
                module = LoadLibraryExW(path, IntPtr.Zero, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (module == IntPtr.Zero)
            {
                int error = Marshal.GetLastWin32Error();
                throw new DllNotFoundException(string.Format("cannot load {0}: error {1} ({2})",
                    path, error, new Win32Exception(error).Message));
            }
            return new Exports {
                Path = path,
                Add = Export<AddProc>(module, path),
                GetDXVer = Export<GetDXVerProc>(module, path),
                GetOSVer = Export<GetOSVerProc>(module, path),
                GetSPVer = Export<GetSPVerProc>(module, path),
            };
        }

        // The export named by the delegate type (its name less Proc).
        static T Export<T>(IntPtr module, string path) where T : class
        {
            string name = typeof(T).Name;
            name = name.Substring(0, name.Length - "Proc".Length);
            IntPtr proc = GetProcAddress(module, name);
            if (proc == IntPtr.Zero)
                throw new EntryPointNotFoundException(string.Format(
                    "{0} has no export {1}: it is no Vormelind.dll of 1.1 or later", path, name));
            return Marshal.GetDelegateForFunctionPointer<T>(proc);
        }
    }
}
