; vormelind.nsi - an installer that asks Vormelind.dll about the machine.
;
;   makensis vormelind.nsi
;
; It calls all four exports through the System plug-in. Every export is
; cdecl: the ?c option says so (the plug-in's default is stdcall, which would
; leave the arguments on the stack). The DLL is packed into the installer,
; unpacked into $PLUGINSDIR and called there by its full path, never by its
; bare name, which Windows would look up in folders others may write to.
;
; Defines (makensis -DNAME=VALUE):
;   VORMELIND_DLL      the DLL to pack; by default the kit's bin/Vormelind.dll
;   OUTFILE            the installer to write; by default vormelind-check.exe
;   VORMELIND_ANSWERS  a file (a path as the installer sees it) to which a
;                      silent installer writes the four answers, one per line

Unicode true
RequestExecutionLevel user
Name "Vormelind check"

!ifndef VORMELIND_DLL
    !define VORMELIND_DLL "${__FILEDIR__}/../../../../../bin/Vormelind.dll"
!endif
!ifndef OUTFILE
    !define OUTFILE "vormelind-check.exe"
!endif
OutFile "${OUTFILE}"

; A buffer of this many characters always holds the DirectX version text.
!define VORMELIND_DX_TEXT_MAX 25

!ifdef VORMELIND_ANSWERS
    SilentInstall silent
!endif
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

    IntFmt $6 "0x%08X" $0
    IntFmt $7 "0x%08X" $2
    DetailPrint "Windows: code $6, service pack $1"
    DetailPrint "DirectX: $3 (packed $7, result $4)"
    DetailPrint "Add(2, 3) = $5"

!ifdef VORMELIND_ANSWERS
    FileOpen $9 "${VORMELIND_ANSWERS}" w
    FileWrite $9 "GetOSVer=$6$\r$\n"
    FileWrite $9 "GetSPVer=$1$\r$\n"
    FileWrite $9 "GetDXVer=$4 $7 $3$\r$\n"
    FileWrite $9 "Add=$5$\r$\n"
    FileClose $9
!endif

    ; Out of $PLUGINSDIR, which is removed when the installer ends.
    SetOutPath "$TEMP"
SectionEnd
