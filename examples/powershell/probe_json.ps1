# probe_json.ps1 - for a PowerShell that cannot load Vormelind.dll (one of
# another architecture than the kit's, say): runs the kit's probe beside
# this script with --json and prints what the module answered, or stops
# saying why there is no answer. Pasted into a console, it has no script
# folder: it takes the probe in the console's current folder then, by its
# full path.
$here = if ($PSScriptRoot) { $PSScriptRoot } else { (Get-Location).ProviderPath }
$probe = Join-Path $here 'vormelind-probe.exe'
$json = & $probe --json | Out-String
$exitCode = $LASTEXITCODE
$answer = $json | ConvertFrom-Json
if ($answer.schema -ne 1) {
    throw "vormelind-probe gave schema $($answer.schema); this script reads schema 1"
}
if ($exitCode -ne 0) {
    throw "vormelind-probe failed ($($answer.error.code), exit code $exitCode): $($answer.error.message)"
}
'Windows code {0} ({1}), service pack {2}, DirectX {3}' -f $answer.windows.code_hex,
    $answer.windows.name, $answer.service_pack, $answer.directx.text
