#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test vorn-imagetool. Run as root; safe to run again.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root (it installs Debian packages)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# mbedTLS 3.6 comes from Debian 13; everything else stays on the bookworm packages.
src=/etc/apt/sources.list.d/vorn-trixie.sources
pin=/etc/apt/preferences.d/vorn-trixie-mbedtls
changed=0
if [ ! -f "$src" ]; then
  cat >"$src" <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  changed=1
fi
if [ ! -f "$pin" ]; then
  cat >"$pin" <<'PIN'
Package: *
Pin: release n=trixie
Pin-Priority: -1

Package: libmbedtls-dev libmbedtls21 libmbedcrypto16 libmbedx509-7
Pin: release n=trixie
Pin-Priority: 990
PIN
  changed=1
fi

need=()
for p in g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev libpopt-dev python3 openssl xxd; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
have_mbedtls=$(dpkg-query -W -f='${Version}' libmbedtls-dev 2>/dev/null || true)
case "$have_mbedtls" in
  3.6*) ;;
  *) need+=(libmbedtls-dev/trixie) ;;
esac

if [ "${#need[@]}" -gt 0 ] || [ "$changed" -eq 1 ]; then
  apt-get update -q
fi
if [ "${#need[@]}" -gt 0 ]; then
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

v=$(dpkg-query -W -f='${Version}' libmbedtls-dev)
echo "setup.sh: ready (mbedTLS $v)"
