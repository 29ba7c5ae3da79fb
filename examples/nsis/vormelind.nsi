; vormelind.nsi - an installer that asks Vormelind.dll about the machine.
;
;   makensis -DOUTFILE=/full/path/vormelind-check.exe vormelind.nsi
;
; makensis writes the installer to OUTFILE. Give a full path: makensis reads
; a relative one from this script's folder. Without OUTFILE it writes
; vormelind-check.exe into the folder that holds the unpacked kit, never into
; the kit itself.
;
; Every run, silent (vormelind-check.exe /S) or not, writes its answers to a
; log beside the installer, named like it with .log (vormelind-check.log):
;
;   GetOSVer=0x20090002
;   GetSPVer=1
;   GetDXVer=0 0x00090003 9.0c      the result, the packed version, the text
;   Add=5
;
; A run that cannot write the log ends with exit code 2 (and says why when it
; is not silent). A run in which any call answers "error" (the DLL could not
; be loaded, or lacks an export) writes the log with an Error= line that says
; which calls and why, shows the same in a message box (not when silent) and
; ends with exit code 3: an answer of "error" is never taken for a result.
;
; makensis refuses to build an installer that could not load the DLL it
; packs: pe-machine.sh (pe-machine.ps1 when makensis runs on Windows) reads
; the DLL's PE machine and stops the build unless it is the installer's
; processor, saying which kit's DLL it needs.
;
; It calls all four exports through the System plug-in. Every export is
; cdecl: the ?c option says so (the plug-in's default is stdcall, which would
; leave the arguments on the stack). The DLL is packed into the installer,
; unpacked into $PLUGINSDIR and called there by its full path, never by its
; bare name, which Windows would look up in folders others may write to.
;
; Defines (makensis -DNAME=VALUE):
;   OUTFILE        the installer to write (above)
;   VORMELIND_DLL  the DLL to pack; by default the kit's own bin/Vormelind.dll
;   TARGET         the installer's processor and strings; by default
;                  x86-unicode, a 32-bit installer, which loads the win32
;                  kit's DLL. The win64 kit's DLL needs -DTARGET=amd64-unicode.

!ifdef TARGET
    Target ${TARGET}
!else
    Unicode true
!endif
RequestExecutionLevel user
Name "Vormelind check"

; This script lies in <kit>/share/doc/Vormelind/examples/nsis.
!define KIT_DIR "${__FILEDIR__}/../../../../.."
!ifndef VORMELIND_DLL
    !define VORMELIND_DLL "${KIT_DIR}/bin/Vormelind.dll"
!endif
!ifndef OUTFILE
    !define OUTFILE "${KIT_DIR}/../vormelind-check.exe"
!endif
OutFile "${OUTFILE}"

; The DLL must be one this installer can load: x86 for a 32-bit installer,
; x86-64 for a 64-bit one (NSIS_CPU, which Target sets).
!ifdef NSIS_WIN32_MAKENSIS
    !system 'powershell -NoProfile -ExecutionPolicy Bypass -File "${__FILEDIR__}\pe-machine.ps1" "${VORMELIND_DLL}" ${NSIS_CPU}' = 0
!else
    !system '/bin/sh "${__FILEDIR__}/pe-machine.sh" "${VORMELIND_DLL}" ${NSIS_CPU}' = 0
!endif

; A buffer of this many characters always holds the DirectX version text.
!define VORMELIND_DX_TEXT_MAX 25

ShowInstDetails show

Section
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "${VORMELIND_DLL}"

    ; unsigned long GetOSVer(void): the OS version code.
    System::Call '$PLUGINSDIR\Vormelind.dll::GetOSVer() i .r0 ?c'
    ; unsigned short GetSPVer(void): 16 bits, but the module clears the upper
    ; half of EAX, so reading a 32-bit i gives the right number.
    System::Call '$PLUGINSDIR\Vormelind.dll::GetSPVer() i .r1 ?c'
    ; long GetDXVer(unsigned long *pVersion, char *pszVersion, int cchVersion):
    ; the packed version into $2, the text (8-bit characters: m) into $3.
    System::Call '$PLUGINSDIR\Vormelind.dll::GetDXVer(*i .r2, m .r3, i ${VORMELIND_DX_TEXT_MAX}) i .r4 ?c'
    ; int Add(int nA, int nB). The u option then unloads the DLL, so that
    ; $PLUGINSDIR can be removed when the installer ends.
    System::Call '$PLUGINSDIR\Vormelind.dll::Add(i 2, i 3) i .r5 ?cu'

    ; A call that fails (the DLL not loaded, an export missing) answers the
    ; word "error" instead of a number: never format it as one.
    StrCpy $R0 ""
    StrCmp $0 "error" 0 +2
    StrCpy $R0 "$R0 GetOSVer"
    StrCmp $1 "error" 0 +2
    StrCpy $R0 "$R0 GetSPVer"
    StrCmp $4 "error" 0 +2
    StrCpy $R0 "$R0 GetDXVer"
    StrCmp $5 "error" 0 +2
    StrCpy $R0 "$R0 Add"

    StrCpy $6 $0
    StrCmp $0 "error" +2
    IntFmt $6 "0x%08X" $0
    StrCpy $7 $2
    StrCmp $4 "error" +2
    IntFmt $7 "0x%08X" $2
    DetailPrint "Windows: code $6, service pack $1"
    DetailPrint "DirectX: $3 (packed $7, result $4)"
    DetailPrint "Add(2, 3) = $5"

    ; The log: the installer's own path with .log for its .exe.
    StrCpy $8 "$EXEPATH" -4
    StrCpy $9 "$EXEPATH" "" -4
    StrCmp $9 ".exe" +2
    StrCpy $8 "$EXEPATH"
    StrCpy $8 "$8.log"
    ClearErrors
    FileOpen $9 "$8" w
    IfErrors 0 write_log
    DetailPrint "Cannot write the answers to $8"
    SetErrorLevel 2
    Quit
write_log:
    FileWrite $9 "GetOSVer=$6$\r$\n"
    FileWrite $9 "GetSPVer=$1$\r$\n"
    FileWrite $9 "GetDXVer=$4 $7 $3$\r$\n"
    FileWrite $9 "Add=$5$\r$\n"
    StrCmp $R0 "" answered
    StrCpy $R1 "These calls answered error:$R0. The installer could not load $PLUGINSDIR\Vormelind.dll or find these exports in it: pack the Vormelind.dll of the kit for this installer's processor (${NSIS_CPU})."
    FileWrite $9 "Error=$R1$\r$\n"
    FileClose $9
    DetailPrint "$R1"
    DetailPrint "Answers written to $8"
    MessageBox MB_OK|MB_ICONSTOP "$R1" /SD IDOK
    SetOutPath "$TEMP"
    SetErrorLevel 3
    Quit
answered:
    FileClose $9
    DetailPrint "Answers written to $8"

    ; Out of $PLUGINSDIR, which is removed when the installer ends.
    SetOutPath "$TEMP"
SectionEnd
