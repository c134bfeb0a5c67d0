#!/usr/bin/env bash
# Sets up the machine (when run as root), builds the tool and runs create-ddrfw-fip on example
# inputs: two DDR firmware images, their ProtKeys and nonces, the example chipset level-1 key and
# the example device signing command. The inputs and the FIP are left in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/setup.sh
fi
# Configure and build quietly; when either fails, show what it printed and stop.
quietly() {
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/vorn-example-build.XXXXXX")
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "run-example.sh: '$*' failed" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}
quietly cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly cmake --build build -j "$(nproc)" --target vorn-imagetool
tool=$PWD/build/src/vorn-imagetool
examples=$PWD/examples

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-example.XXXXXX")
cd "$work"
# Example inputs: firmware images of exactly 0x9000 bytes, 32-byte ProtKeys, 16-byte nonces.
for t in ddr4-1d lpddr4-2d; do
  head -c 36864 /dev/urandom >"fw-$t.bin"
  head -c 32 /dev/urandom >"protkey-$t.bin"
  head -c 16 /dev/urandom >"nonce-$t.bin"
done

cmd=("$tool" create-ddrfw-fip --krv-family ardo
  --infile-ddrfw-ddr4-1d fw-ddr4-1d.bin --infile-ddrfw-lpddr4-2d fw-lpddr4-2d.bin
  --infile-aes256-ddrfw-ddr4-1d protkey-ddr4-1d.bin --infile-aes256-ddrfw-lpddr4-2d protkey-lpddr4-2d.bin
  --infile-nonce-ddrfw-ddr4-1d nonce-ddr4-1d.bin --infile-nonce-ddrfw-lpddr4-2d nonce-lpddr4-2d.bin
  --infile-signkey-chipset-lvl1 "$examples/keys/example-chipset-lvl1-rsa2048.pem"
  --cmd-signpipe-device-lvl1 "python3 $examples/sign-device-lvl1.py $examples/keys/example-device-lvl1-rsa2048.pem"
  --val-chipset-krv-vers 1 --val-device-krv-vers 1
  --outfile-ddrfw-fip ddrfw.fip)

echo "In $work:"
printf '$ vorn-imagetool %s' "${cmd[1]}"
for a in "${cmd[@]:2}"; do
  case "$a" in
    --*) printf ' \\\n    %s' "$a" ;;
    *' '*) printf ' "%s"' "$a" ;;
    *) printf ' %s' "$a" ;;
  esac
done
echo
"${cmd[@]}"
echo
ls -l "$work"
echo
echo "DDR4 1D slot at 0xA000: encrypted nonce and firmware, then in clear the DUID, the chipset"
echo "signature control (segment id, 0xFFFFFFFF, version 1, 0xFFFFFFFF) and the chipset signature:"
xxd -s 0xA000 -l 0x20 ddrfw.fip
echo "..."
xxd -s $((0xA000 + 0x91B0)) -l 0x40 ddrfw.fip
