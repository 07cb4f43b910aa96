#!/usr/bin/env bash
# The demo behind ./run. Until the window exists it shows the default configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin/orlicon-cli" new -o "$tmp/default.dat"
"$bin/orlicon-cli" show "$tmp/default.dat"
