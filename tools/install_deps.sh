#!/usr/bin/env bash
# Installs from Debian's packages what the build, the tests, the fuzzer and the memory check need.
set -euo pipefail
packages=(cmake make g++ gcc binutils libgtest-dev libgmock-dev libbenchmark-dev valgrind clang
          libclang-rt-14-dev python3 locales)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
