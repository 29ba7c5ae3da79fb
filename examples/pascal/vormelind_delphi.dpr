{ vormelind_delphi.dpr - a console host in Delphi's dialect that imports
  the four exports with "cdecl; external", as a Delphi program imports a
  DLL's functions, and prints what they answer. Every export is cdecl;
  Delphi's default is register.

  Delphi (2010 and later) builds it as it stands: for Win32 with the win32
  kit's module, for Win64 with the win64 kit's. There the imports are
  delayed, and the program loads Vormelind.dll by its full path beside
  itself before the first call, so that the delayed imports take that
  module. Free Pascal builds it in its Delphi mode:

    fpc -Twin32 -Pi386 vormelind_delphi.dpr     for the win32 kit's module
    fpc -Twin64 -Px86_64 vormelind_delphi.dpr   for the win64 kit's module

  with Free Pascal's Windows units. Debian's fpc has none: on Linux,
  fpc-windows.sh beside this file builds them and a compiler for 32-bit x86
  from Debian's fpc-source (docs/other-languages.md, "Free Pascal").

  Free Pascal 3.2 has no delayed imports: there Windows loads the module as
  the program starts, from the program's own folder first, as for any host
  linked to a DLL's imports. Either way, ship Vormelind.dll beside the
  program. It exits with 1, saying why, when it cannot load the module. }
program VormelindDelphi;
{$APPTYPE CONSOLE}
{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses
  SysUtils, Windows;

const
  VormelindDll = 'Vormelind.dll';

function Add(nA, nB: Integer): Integer; cdecl;
  external VormelindDll {$IFNDEF FPC}delayed{$ENDIF};
function GetDXVer(var dwVersion: Cardinal; pszVersion: PAnsiChar;
  cchVersion: Integer): LongInt; cdecl;
  external VormelindDll {$IFNDEF FPC}delayed{$ENDIF};
function GetOSVer: Cardinal; cdecl;
  external VormelindDll {$IFNDEF FPC}delayed{$ENDIF};
function GetSPVer: Word; cdecl;
  external VormelindDll {$IFNDEF FPC}delayed{$ENDIF};

var
  sPath: string;
  hVormelind: HMODULE;
  dwPacked: Cardinal;
  szText: array[0..24] of AnsiChar; { 25 always hold the whole text }
begin
  { Before the first call: by the full path beside the program. }
  sPath := ExtractFilePath(ParamStr(0)) + VormelindDll;
  hVormelind := LoadLibrary(PChar(sPath));
  if hVormelind = 0 then
  begin
    WriteLn(ErrOutput, 'cannot load ', sPath, ': ', SysErrorMessage(GetLastError));
    Halt(1);
  end;
  { Keep the module loaded for as long as the imports may be called. }
  try
    WriteLn('Add(2, 3) = ', Add(2, 3));
    WriteLn('GetOSVer() = 0x', IntToHex(GetOSVer, 8));
    WriteLn('GetSPVer() = ', GetSPVer);
    if GetDXVer(dwPacked, @szText[0], SizeOf(szText)) >= 0 then
      WriteLn('GetDXVer() = ', PAnsiChar(@szText[0]), ', packed 0x', IntToHex(dwPacked, 8))
    else
      ExitCode := 1;
  finally
    FreeLibrary(hVormelind);
  end;
end.
