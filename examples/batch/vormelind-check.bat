@echo off
rem vormelind-check.bat - for a host that cannot load Vormelind.dll itself
rem (a batch file, a script of the other bitness): it runs the kit's probe
rem and acts on its exit code. Keep it beside vormelind-probe.exe and
rem Vormelind.dll from the kit's bin folder.
rem
rem   vormelind-check.bat                  the Vormelind.dll beside the probe
rem   vormelind-check.bat path\to\Vormelind.dll
rem
rem It exits with the probe's exit code: 0 when the module answered.
setlocal
rem The probe by its full path, beside this file: never one from PATH or the
rem current folder.
set "PROBE=%~dp0vormelind-probe.exe"
if not exist "%PROBE%" (
    echo vormelind-check: there is no probe at %PROBE% 1>&2
    exit /b 3
)
rem A module named here goes to the probe as a full path, after "--", so that
rem no argument can pass for one of the probe's options.
if "%~1"=="" (
    "%PROBE%"
) else (
    "%PROBE%" -- "%~f1"
)
set "RC=%ERRORLEVEL%"
if "%RC%"=="0" echo vormelind-check: the module answered
if "%RC%"=="3" echo vormelind-check: there is no Vormelind.dll where the probe looked
if "%RC%"=="4" echo vormelind-check: the file is not a loadable Vormelind.dll of the probe's bitness
if "%RC%"=="5" echo vormelind-check: the module lacks one of the four exports
if "%RC%"=="6" echo vormelind-check: the module faulted during a call
exit /b %RC%
