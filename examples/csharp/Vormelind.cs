// Vormelind.cs - a host in C# on the NuGet package Vormelind: it prints what
// the module's four exports answer. In a project of .NET Core 2.0, .NET 5 or
// later, or the .NET Framework 4.7.1 or later, as its one source file:
//
//     dotnet add package Vormelind
//     dotnet run [-- path\to\Vormelind.dll]
//
// The package's binding, Vormelind.Interop.dll, loads the module built for
// the process's architecture (x86, x64 or Arm64) by its full path, from
// where the SDK put the package's runtimes/<rid>/native/ files, and says
// what is wrong when none fits. A path on the command line names another
// module instead.
using System;
using System.IO;
using Vormelind.Interop;

static class Program
{
    static int Main(string[] args)
    {
        try
        {
            if (args.Length > 0)
                VormelindModule.Load(Path.GetFullPath(args[0]));
            Console.WriteLine("Add(2, 3) = {0}", VormelindModule.Add(2, 3));
            Console.WriteLine("GetOSVer() = 0x{0:X8}", VormelindModule.GetOSVer());
            Console.WriteLine("GetSPVer() = {0}", VormelindModule.GetSPVer());
            // From any thread: the binding asks from a single-threaded
            // apartment, where the DirectX diagnostic provider answers.
            DXVersion dx = VormelindModule.GetDXVer();
            Console.WriteLine("GetDXVer() = {0}, packed 0x{1:X8}", dx.Text, dx.Packed);
            Console.WriteLine("Module: {0}", VormelindModule.Path);
            return 0;
        }
        catch (Exception e) when (e is DllNotFoundException || e is BadImageFormatException ||
                                  e is EntryPointNotFoundException)
        {
            Console.Error.WriteLine("vormelind-host: " + e.Message);
            return 1;
        }
    }
}
