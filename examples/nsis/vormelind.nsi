; vormelind.nsi - an installer that asks Vormelind.dll about the machine,
; through the kit's NSIS include (share/nsis/Vormelind.nsh).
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
; is not silent). A run in which any call fails (the DLL could not be loaded,
; or lacks an export: the include's macros set the error flag) writes
; "error" for that answer and an Error= line that says which calls failed,
; shows the same in a message box (not when silent) and ends with exit code
; 3: a failed call is never taken for a result.
;
; The include packs this kit's bin/Vormelind.dll, and makensis refuses to
; build an installer that could not load it, saying which kit's include it
; needs: the win32 kit's serves the default 32-bit installer, the win64
; kit's needs -DTARGET=amd64-unicode.
;
; Defines (makensis -DNAME=VALUE):
;   OUTFILE        the installer to write (above)
;   TARGET         the installer's processor and strings; by default
;                  x86-unicode, a 32-bit installer

!ifdef TARGET
    Target ${TARGET}
!else
    Unicode true
!endif
RequestExecutionLevel user
Name "Vormelind check"

; This script lies in <kit>/share/doc/Vormelind/examples/nsis.
!define KIT_DIR "${__FILEDIR__}/../../../../.."
!include "../../../../../share/nsis/Vormelind.nsh"
!ifndef OUTFILE
    !define OUTFILE "${KIT_DIR}/../vormelind-check.exe"
!endif
OutFile "${OUTFILE}"

ShowInstDetails show

; Each call: on failure, "error" for its answer in the log and its name
; in $R0.
Section
    StrCpy $R0 ""
    ${VormelindExtract}

    ${VormelindGetOSVer} $0
    IfErrors 0 +3
    StrCpy $0 "error"
    StrCpy $R0 "$R0 GetOSVer"
    ${VormelindGetSPVer} $1
    IfErrors 0 +3
    StrCpy $1 "error"
    StrCpy $R0 "$R0 GetSPVer"
    ${VormelindGetDXVer} $2 $3
    StrCpy $4 0
    IfErrors 0 +3
    StrCpy $4 "error"
    StrCpy $R0 "$R0 GetDXVer"
    ${VormelindAdd} $5 2 3
    IfErrors 0 +3
    StrCpy $5 "error"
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
    StrCpy $R1 "These calls failed:$R0. The installer could not load $PLUGINSDIR\Vormelind.dll or find these exports in it: pack the Vormelind.dll of the kit for this installer's processor (${NSIS_CPU})."
    FileWrite $9 "Error=$R1$\r$\n"
    FileClose $9
    DetailPrint "$R1"
    DetailPrint "Answers written to $8"
    MessageBox MB_OK|MB_ICONSTOP "$R1" /SD IDOK
    SetErrorLevel 3
    Quit
answered:
    FileClose $9
    DetailPrint "Answers written to $8"
SectionEnd
