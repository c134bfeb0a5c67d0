#!/usr/bin/env bash
# Sets up the machine (when run as root), builds the tool and shows how it is called.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/setup.sh
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vorn-imagetool
tool=build/src/vorn-imagetool
"$tool" || true
"$tool" create-ddrfw-fip --help || true
