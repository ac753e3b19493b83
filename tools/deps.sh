#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.  Safe to
# run again: it installs only what is missing and updates the package lists at
# most once.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgdal-dev gdal-bin libproj-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
          clang-format locales)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, so the tests can check that numbers are
# always written with a point.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi
