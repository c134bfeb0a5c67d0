#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan, the project's warnings as errors, in
# build-fuzz/) and runs each for SECONDS (default 60) on a copy of its seeds: fuzz/seeds/<target>/,
# and for the intake targets (templates and ready-made blobs, too large to keep) the outputs of a
# first run of the built tool. Fails on any finding; the input that found it is kept under
# build-fuzz/findings/<target>/.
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
  -DVORN_WERROR=ON -DVORN_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_targets

# Seeds of the intake targets: the leading byte chooses the input (see each target) and, with the
# fix-up bit, has the harness put its checksum right; the rest is a file made by the tool.
make_intake_seeds() {
  local out=$1 tool=$PWD/$dir/src/vorn-imagetool made=$1/made
  mkdir -p "$made" "$out"/ddrfw_fip_intake_fuzz "$out"/boot_blobs_intake_fuzz "$out"/device_fip_intake_fuzz
  (cd "$made" &&
    "$tool" create-ddrfw-fip --krv-family ardo --outfile-ddrfw-fip ddrfw.fip &&
    "$tool" create-boot-blobs --krv-family belm --outfile-bb1st bb1st.bin --outfile-blob-bl2e bl2e.blob \
      --outfile-blob-bl2x bl2x.blob &&
    "$tool" create-device-fip --header-layout mini --outfile-device-fip-header header.bin \
      --outfile-blob-bl40 bl40.blob --outfile-blob-bl31 bl31.blob --outfile-blob-bl32 bl32.blob) >/dev/null
  seed() { { printf "\\x$2"; cat "$made/$3"; } >"$out/$1/$2-$3"; }
  seed ddrfw_fip_intake_fuzz 00 ddrfw.fip; seed ddrfw_fip_intake_fuzz 01 ddrfw.fip
  local b
  for b in 00:bb1st.bin 01:bb1st.bin 02:bl2e.blob 03:bl2x.blob 04:bb1st.bin 05:bb1st.bin 06:bl2e.blob 07:bl2x.blob; do
    seed boot_blobs_intake_fuzz "${b%%:*}" "${b#*:}"
  done
  for b in 00:bl40.blob 01:bl31.blob 02:bl32.blob 03:header.bin 04:header.bin 08:bl40.blob 09:bl31.blob \
      0a:bl32.blob 0b:header.bin 0c:header.bin; do
    seed device_fip_intake_fuzz "${b%%:*}" "${b#*:}"
  done
  rm -rf "$made"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_intake_seeds "$work/intake-seeds"
status=0
for seeds in fuzz/seeds/*/ "$work"/intake-seeds/*/; do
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
