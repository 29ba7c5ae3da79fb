# pe-machine.ps1 FILE CPU: the same check as pe-machine.sh, for makensis on
# Windows: whether FILE is a Windows image for CPU (NSIS_CPU: x86 or amd64).
# The tests run pe-machine.sh; this twin follows it line for line, and is not
# run by them (the test machine has no PowerShell).
# Exits 0 when it is; otherwise says what FILE is and which kit's DLL the
# installer needs, and exits 1.
param([string]$File, [string]$Cpu)

$kits = @{ 'x86' = @(0x14C, 'win32'); 'amd64' = @(0x8664, 'win64') }
if (-not $kits.ContainsKey($Cpu)) {
    [Console]::Error.WriteLine("pe-machine.ps1: an installer for '$Cpu', which no kit's DLL serves")
    exit 1
}
$want, $kit = $kits[$Cpu]

# The DOS header's "MZ", then the offset of "PE\0\0", then the machine.
$bytes = $null
try { $bytes = [System.IO.File]::ReadAllBytes($File) } catch { }
$machine = -1
if ($bytes -and $bytes.Length -ge 64 -and [BitConverter]::ToUInt16($bytes, 0) -eq 0x5A4D) {
    $pe = [BitConverter]::ToUInt32($bytes, 60)
    if ($pe + 6 -le $bytes.Length -and [BitConverter]::ToUInt32($bytes, $pe) -eq 0x4550) {
        $machine = [BitConverter]::ToUInt16($bytes, $pe + 4)
    }
}
if ($machine -lt 0) {
    [Console]::Error.WriteLine("$File is not a Windows DLL; the installer needs the $kit kit's bin/Vormelind.dll")
    exit 1
}
if ($machine -eq $want) { exit 0 }
switch ($machine) {
    0x14C { $what = "a 32-bit x86 DLL (the win32 kit's)"; $other = "a 32-bit installer (no TARGET)" }
    0x8664 { $what = "a 64-bit x86-64 DLL (the win64 kit's)"; $other = "a 64-bit installer (-DTARGET=amd64-unicode)" }
    0xAA64 { $what = "an ARM64 DLL (the arm64 kit's)"; $other = "" }
    default { $what = "a DLL for machine $machine"; $other = "" }
}
# No NSIS installer is ARM64; an x86 one runs on ARM64 Windows too.
$hint = if ($other) { ", or build $other" } else { "" }
[Console]::Error.WriteLine("$File is $what, which an $Cpu installer cannot load: pack the $kit kit's bin/Vormelind.dll$hint")
exit 1
