#!/usr/bin/env bash
# The demo behind ./run. With a display: the simulated device on a pseudo-terminal that the
# configurator knows as "Com1", and the configurator window. Without one: the default
# configuration through the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
tmp=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/orlicon" ] && [ -x "$bin/kedr-sim" ]; then
    # The simulator prints the path of its terminal as its first line.
    "$bin/kedr-sim" --eeprom "$tmp/eeprom.bin" --link "$tmp/com1" >"$tmp/sim.out" &
    sim_pid=$!
    for _ in $(seq 50); do
        [ -s "$tmp/sim.out" ] && break
        sleep 0.1
    done
    if [ ! -s "$tmp/sim.out" ]; then
        echo "demo: the simulated device did not start" >&2
        exit 1
    fi
    echo "Simulated КЕДР on $(head -n1 "$tmp/sim.out"), shown to the configurator as Com1."
    echo "On the page \"Программирование\" press \"Загрузить\" or \"Считать\"."
    ORLICON_COM1="$tmp/com1" "$bin/orlicon" "$@"
    exit 0
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY / WAYLAND_DISPLAY not set): showing the command-line demo instead."
elif [ ! -x "$bin/orlicon" ]; then
    echo "The configurator window was not built (Qt 6 missing?): showing the command-line demo."
fi
"$bin/orlicon-cli" new -o "$tmp/default.dat"
"$bin/orlicon-cli" show "$tmp/default.dat"
