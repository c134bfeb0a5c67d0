#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan, in build-fuzz/) and runs each for
# SECONDS (default 60) on a copy of its seeds. Fails on the first finding; the input that found it
# is kept under build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
cc=${VORN_FUZZ_CC:-clang-14}
cxx=${VORN_FUZZ_CXX:-clang++-14}
for tool in "$cc" "$cxx"; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool not found: run scripts/setup.sh (as root) first" >&2; exit 1; }
done

dir=build-fuzz
CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
  -DVORN_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for seeds in fuzz/seeds/*/; do
  target=$(basename "$seeds")
  corpus=$work/$target
  findings=$dir/findings/$target
  mkdir -p "$corpus" "$findings"
  cp "$seeds"* "$corpus"/
  echo "== $target ($seconds s)"
  # close_fd_mask=3: the refused inputs' error lines stay out of the log; findings are still reported.
  if ! (cd "$work" && TMPDIR=$work "$OLDPWD/$dir/fuzz/$target" -max_total_time="$seconds" -close_fd_mask=3 \
      -print_final_stats=1 -artifact_prefix="$OLDPWD/$findings/" "$corpus") >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzz.sh: $target FOUND A FAULT; input kept in $findings/" >&2
    status=1
    continue
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log")
  echo "   clean: $execs runs, $rate runs/s"
done
exit "$status"
