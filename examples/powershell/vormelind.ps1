# vormelind.ps1 - Vormelind.dll from PowerShell: Windows PowerShell 5.1 (on
# the .NET Framework) and PowerShell 7 (on .NET). Run it as a script,
#
#     powershell -File vormelind.ps1 [path\to\Vormelind.dll]
#
# or paste it into a console. A process loads the module of its own
# architecture: $env:PROCESSOR_ARCHITECTURE is the process's own (x86 in the
# 32-bit PowerShell of SysWOW64, AMD64 in the 64-bit one, ARM64 in an ARM64
# one). Run from the kit (share\doc\Vormelind\examples\powershell), it takes
# the bin\Vormelind.dll of the kit of that architecture: its own kit, or
# that kit unpacked beside it, unless the script's argument names the
# module. Pasted into a console, it has no script folder: it takes the
# Vormelind.dll of the console's current folder then, by its full path.

$kits = @{ x86 = 'win32'; AMD64 = 'win64'; ARM64 = 'arm64' }
$kit = $kits[$env:PROCESSOR_ARCHITECTURE]
if (-not $kit) {
    throw "no kit for a $env:PROCESSOR_ARCHITECTURE process"
}
# Once a session: Add-Type cannot define the same type twice.
if (-not ('Vormelind' -as [type])) {
    Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;

// Only System32 is searched for a module DllImport names that is not
// already loaded: never the current folder, where anyone may have put a
// Vormelind.dll.
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.System32)]

public static class Vormelind
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    private static extern IntPtr LoadLibraryW(string lpLibFileName);

    // Loads the module by its full path: 0, or the error LoadLibraryW set,
    // read at once, before PowerShell's own calls can change it.
    public static int Load(string path)
    {
        return LoadLibraryW(path) == IntPtr.Zero ? Marshal.GetLastWin32Error() : 0;
    }

    // bin\Vormelind.dll of the given kit, from the folder of this script in
    // a kit (share\doc\Vormelind\examples\powershell): the script's own kit
    // if it is that one, else the kit of that name beside it.
    public static string KitModule(string scriptFolder, string kit)
    {
        string top = System.IO.Path.GetFullPath(System.IO.Path.Combine(
            scriptFolder, "..", "..", "..", "..", ".."));
        string name = System.IO.Path.GetFileName(top);
        foreach (string flavour in new[] { "win32", "win64", "arm64" }) {
            if (name.EndsWith("-" + flavour, StringComparison.Ordinal)) {
                name = name.Substring(0, name.Length - flavour.Length) + kit;
            }
        }
        return System.IO.Path.Combine(System.IO.Path.GetDirectoryName(top), name, "bin",
                                      "Vormelind.dll");
    }

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int Add(int nA, int nB);

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int GetDXVer(out uint pVersion, [Out] byte[] pszVersion,
                                      int cchVersion);

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern uint GetOSVer();

    [DllImport("Vormelind.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern ushort GetSPVer();
}
'@
}

if ($args.Count -gt 0) {
    $dll = (Resolve-Path -LiteralPath $args[0]).ProviderPath
} elseif ($PSScriptRoot) {
    $dll = [Vormelind]::KitModule($PSScriptRoot, $kit)
} else {
    $dll = Join-Path (Get-Location).ProviderPath 'Vormelind.dll'
}

# By its full path before the first call: DllImport then takes this module.
# Loading it again in the same session only counts it once more.
if (-not (Test-Path -LiteralPath $dll)) {
    throw "there is no module at $dll (this $env:PROCESSOR_ARCHITECTURE process takes the $kit kit's)"
}
$err = [Vormelind]::Load($dll)
if ($err -ne 0) {
    throw "cannot load ${dll}: $([ComponentModel.Win32Exception]::new($err).Message)"
}
$packed = [uint32]0
$text = [byte[]]::new(25)  # always holds the whole text
if ([Vormelind]::GetDXVer([ref]$packed, $text, $text.Length) -lt 0) {
    throw 'GetDXVer failed'
}
$dx = [Text.Encoding]::ASCII.GetString($text, 0, [Array]::IndexOf($text, [byte]0))
'Add(2, 3) = {0}' -f [Vormelind]::Add(2, 3)
'GetOSVer() = 0x{0:X8}' -f [Vormelind]::GetOSVer()
'GetSPVer() = {0}' -f [Vormelind]::GetSPVer()
'GetDXVer() = {0}, packed 0x{1:X8}' -f $dx, $packed
