#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test vorn-imagetool. Run as root; safe to run again.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root (it installs Debian packages)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# mbedTLS 3.6 comes from Debian 13; everything else stays on the bookworm packages. The Debian 13
# source uses the archive (or mirror) of the machine's own bookworm source.
src=/etc/apt/sources.list.d/vorn-trixie.sources
pin=/etc/apt/preferences.d/vorn-trixie-mbedtls
changed=0

# The first URI of an enabled "deb" source for the suite bookworm, from one-line and deb822 files.
bookworm_uri() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" {
           i = 2
           if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
           if ($(i + 1) == "bookworm" || $(i + 1) == "bookworm/") { print $i; exit }
         }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$src" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           types = ""; uris = ""; suites = ""; enabled = "yes"
           for (n = 1; n <= NF; n++) {
             line = $n
             if (line ~ /^#/ || line !~ /:/) continue
             key = tolower(substr(line, 1, index(line, ":") - 1))
             val = substr(line, index(line, ":") + 1)
             if (key == "types") types = val
             else if (key == "uris") uris = val
             else if (key == "suites") suites = val
             else if (key == "enabled") enabled = tolower(val)
           }
           gsub(/^[ \t]+|[ \t]+$/, "", enabled)
           if (enabled == "no" || (" " types " ") !~ /[ \t]deb[ \t]/) next
           if ((" " suites " ") !~ /[ \t]bookworm[ \t]/) next
           split(uris, u, /[ \t]+/)
           for (k = 1; k in u; k++) if (u[k] != "") { print u[k]; exit }
         }' "$f"
  done
}
uri=$(bookworm_uri | head -n 1)
if [ -z "$uri" ]; then
  echo "setup.sh: no Debian 12 (bookworm) source found in /etc/apt/sources.list{,.d}: cannot add the Debian 13 source" >&2
  exit 1
fi
want="Types: deb
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
if [ ! -f "$src" ] || [ "$(cat "$src")" != "$want" ]; then
  printf '%s\n' "$want" >"$src"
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
for p in g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev libpopt-dev python3 openssl xxd \
         clang-14 libclang-rt-14-dev arm-trusted-firmware-tools; do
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
