#!/usr/bin/env bash
# Installs from Debian's packages what is missing: tools/install_deps.sh [build|test]
# "build" is enough to build the libraries and the C host; "test" (the default) adds what the
# tests, the benchmarks, the fuzzer and the memory check need.
set -euo pipefail
packages=(cmake make g++ gcc binutils)
if [ "${1:-test}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev valgrind clang libclang-rt-14-dev python3 locales)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
