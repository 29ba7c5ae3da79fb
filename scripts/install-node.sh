#!/bin/sh
# Node.js for Windows, as the lock tests/languages/node-runtimes pins it, in
# the user's cache (scripts/install-npm-runtime.py says where and how):
#   install-node.sh x86|x64|arm64
# It prints the folder that holds node.exe. NPM names the npm to use.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-${HOME:?}/.cache}/vormelind/npm
cpu=${1:-}
case "$cpu" in
x86 | x64 | arm64) ;;
*)
    echo "usage: install-node.sh x86|x64|arm64" >&2
    exit 2
    ;;
esac
package=node-win-$cpu
folder=$(python3 "$top/scripts/install-npm-runtime.py" --lock "$top/tests/languages/node-runtimes" \
    --name node --cpu "$cpu" --check "node_modules/$package/bin/node.exe" \
    --npm "${NPM:-npm}" --npm-cache "$cache")
echo "$folder/node_modules/$package/bin"
