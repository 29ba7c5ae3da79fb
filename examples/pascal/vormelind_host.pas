{ vormelind_host.pas - a host in Free Pascal that loads Vormelind.dll from
  its own folder, by the full path, and prints what its four exports answer.
  Every export is cdecl; Free Pascal's default is register.

    fpc -Twin32 -Pi386 vormelind_host.pas     for the win32 kit's module
    fpc -Twin64 -Px86_64 vormelind_host.pas   for the win64 kit's module

  with Free Pascal's Windows units. Debian's fpc has none: on Linux,
  fpc-windows.sh beside this file builds them and a compiler for 32-bit x86
  from Debian's fpc-source (docs/other-languages.md, "Free Pascal").

  It exits with 1, saying why, when it cannot load the module. }
program VormelindHost;
{$mode objfpc}{$H+}
uses SysUtils, dynlibs;

type
  TAdd = function(nA, nB: Integer): Integer; cdecl;
  TGetDXVer = function(var dwVersion: Cardinal; pszVersion: PAnsiChar;
    cchVersion: Integer): LongInt; cdecl;
  TGetOSVer = function: Cardinal; cdecl;
  TGetSPVer = function: Word; cdecl;

var
  hModule: TLibHandle;
  Add: TAdd;
  GetDXVer: TGetDXVer;
  GetOSVer: TGetOSVer;
  GetSPVer: TGetSPVer;
  sPath: string;
  dwPacked: Cardinal;
  szText: array[0..24] of AnsiChar; { 25 always hold the whole text }
begin
  sPath := ExtractFilePath(ParamStr(0)) + 'Vormelind.dll';
  hModule := LoadLibrary(sPath);
  if hModule = NilHandle then
  begin
    WriteLn(StdErr, 'cannot load ', sPath, ': ', GetLoadErrorStr);
    Halt(1);
  end;
  Add := TAdd(GetProcedureAddress(hModule, 'Add'));
  GetDXVer := TGetDXVer(GetProcedureAddress(hModule, 'GetDXVer'));
  GetOSVer := TGetOSVer(GetProcedureAddress(hModule, 'GetOSVer'));
  GetSPVer := TGetSPVer(GetProcedureAddress(hModule, 'GetSPVer'));
  if not Assigned(Add) or not Assigned(GetDXVer) or not Assigned(GetOSVer)
    or not Assigned(GetSPVer) then
  begin
    WriteLn(StdErr, sPath, ' lacks an export');
    Halt(1);
  end;
  WriteLn('Add(2, 3) = ', Add(2, 3));
  WriteLn('GetOSVer() = 0x', IntToHex(GetOSVer(), 8));
  WriteLn('GetSPVer() = ', GetSPVer());
  if GetDXVer(dwPacked, @szText[0], SizeOf(szText)) >= 0 then
    WriteLn('GetDXVer() = ', PAnsiChar(@szText[0]), ', packed 0x', IntToHex(dwPacked, 8));
  UnloadLibrary(hModule);
end.
