#!/bin/sh
# pe-machine.sh FILE CPU: whether FILE is a Windows image for CPU, as makensis
# names the installer's processor (NSIS_CPU: x86 or amd64). vormelind.nsi runs
# it when makensis runs on Linux or macOS (pe-machine.ps1 on Windows), so that
# an installer that could not load the DLL it packs is never built.
#
# Exits 0 when it is; otherwise says what FILE is and which kit's DLL the
# installer needs, and exits 1.
file=$1
cpu=$2

# The little-endian number in the $3 bytes at offset $2 of file $1 (empty
# when the file is shorter).
number() {
    od -An -v -tu1 -j "$2" -N "$3" -- "$1" 2>/dev/null |
        awk '{ for (i = 1; i <= NF; i++) { n += $i * m; m *= 256 } c += NF }
             BEGIN { m = 1 } END { if (c == '"$3"') print n }'
}

case $cpu in
x86) want=332 kit=win32 ;;
amd64) want=34404 kit=win64 ;;
*)
    echo "pe-machine.sh: an installer for '$cpu', which no kit's DLL serves" >&2
    exit 1
    ;;
esac

# The DOS header's "MZ", then the offset of "PE\0\0", then the machine.
pe=$(number "$file" 60 4)
if [ "$(number "$file" 0 2)" != 23117 ] || [ -z "$pe" ] ||
    [ "$(number "$file" "$pe" 4)" != 17744 ]; then
    echo "$file is not a Windows DLL; the installer needs the $kit kit's bin/Vormelind.dll" >&2
    exit 1
fi
machine=$(number "$file" $((pe + 4)) 2)
case $machine in
332) what="a 32-bit x86 DLL (the win32 kit's)" other="a 32-bit installer (no TARGET)" ;;
34404) what="a 64-bit x86-64 DLL (the win64 kit's)" other="a 64-bit installer (-DTARGET=amd64-unicode)" ;;
43620) what="an ARM64 DLL (the arm64 kit's)" other="" ;;
*) what="a DLL for machine $machine" other="" ;;
esac
if [ "$machine" != "$want" ]; then
    # No NSIS installer is ARM64; an x86 one runs on ARM64 Windows too.
    echo "$file is $what, which an $cpu installer cannot load: pack the $kit kit's" \
        "bin/Vormelind.dll${other:+, or build $other}" >&2
    exit 1
fi
