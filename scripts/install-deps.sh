#!/usr/bin/env bash
# Installs what building, testing and the demo need, through apt-get.
# Does nothing when everything is already there. Arguments name further
# packages to install the same way.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(build-essential cmake g++-multilib googletest libgtest-dev libbenchmark-dev
          libomp-dev libpng-dev libjpeg-dev locales pkg-config qemu-user "$@")
packages+=(clang libclang-rt-14-dev)  # the fuzz runs: clang with libFuzzer and the sanitizer runtimes
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The parameter-display test runs under a decimal-comma locale. It is made
# after the install: an upgrade of the locales package there rebuilds the
# locale archive and drops what was generated before. Takes about two seconds.
if command -v localedef >/dev/null && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi
