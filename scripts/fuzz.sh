#!/usr/bin/env bash
# Fuzzes every libFuzzer target for real: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Builds the targets with clang in build-fuzz/ (the core, the simulator and the command line
# instrumented too, AddressSanitizer and UndefinedBehaviorSanitizer on), then runs each target
# for SECONDS (default 600), one after the other, starting from its seed corpus in
# fuzz/corpus/<target>/. New inputs that add coverage go to build-fuzz/corpus/<target>/ (the
# committed corpus is left alone unless FUZZ_MERGE=1, which merges them into it at the end).
# A crash or a broken property stops that target and leaves its input in
# build-fuzz/artifacts/<target>/; FUZZ_KEEP_GOING=1 goes on past crashes (fork mode) and
# collects them all. Ends with a table of execs and coverage per target (cov and ft from
# libFuzzer's last status line); the exit status is 1 when any target crashed.
#
# Environment: FUZZ_JOBS (build jobs, default 2), FUZZ_MAX_LEN (default 4096),
# FUZZ_KEEP_GOING, FUZZ_MERGE, CXX (default clang++, else clang++-14; used when build-fuzz/ is
# made).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
shift || true

. scripts/deps.sh
orlicon_install_fuzz_deps || exit 2

build=$root/build-fuzz
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLICON_FUZZ=ON -DORLICON_TESTS=OFF -DORLICON_GUI=OFF)
command -v ccache >/dev/null 2>&1 && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The compiler is chosen once, when the build folder is made (changing it empties the cache).
if [ ! -f "$build/CMakeCache.txt" ]; then
    pick() { for c in "$@"; do command -v "$c" >/dev/null 2>&1 && { echo "$c"; return; }; done; }
    cxx=${CXX:-$(pick clang++ clang++-14)}
    if [ -z "$cxx" ]; then
        echo "fuzz.sh: clang is needed (apt-get install clang libclang-rt-dev)" >&2
        exit 2
    fi
    options+=(-DCMAKE_CXX_COMPILER="$cxx")
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null || exit 2

names=()
if [ $# -gt 0 ]; then
    for t in "$@"; do names+=("fuzz_${t#fuzz_}"); done
else
    for f in fuzz/fuzz_*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "${names[@]}" || exit 2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary="target                 seconds      execs     cov      ft  result"
for name in "${names[@]}"; do
    t=${name#fuzz_}
    seeds=$root/fuzz/corpus/$t
    scratch=$build/corpus/$t
    artifacts=$build/artifacts/$t
    log=$build/logs/$t.log
    mkdir -p "$scratch" "$artifacts" "$(dirname "$log")"
    args=(-max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=25
          -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/")
    [ "${FUZZ_KEEP_GOING:-0}" = 1 ] && args+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1)
    echo "== $name: ${seconds}s" >&2
    start=$(date +%s)
    "$build/bin/$name" "${args[@]}" "$scratch" "$seeds" >"$log" 2>&1
    rc=$?
    took=$(( $(date +%s) - start ))
    # The last status line (#N ... cov: C ft: F ...) and the final execs.
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    execs=$(grep -E 'stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}')
    [ -z "$execs" ] && execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
    cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$last")
    crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    if [ "$rc" -eq 0 ] && [ "$crashes" -eq 0 ]; then result=clean
    else result="FAILED ($crashes artifacts in $artifacts, log $log)"; status=1; fi
    summary+=$'\n'$(printf '%-22s %7s %10s %7s %7s  %s' "$t" "$took" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result")
    if [ "${FUZZ_MERGE:-0}" = 1 ]; then
        "$build/bin/$name" -merge=1 -max_len="${FUZZ_MAX_LEN:-4096}" "$seeds" "$scratch" >>"$log" 2>&1
    fi
done
echo "$summary"
exit $status
