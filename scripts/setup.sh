#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when they are missing.
# Safe to run again; does nothing once everything is there.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libfmt-dev
  g++-mingw-w64-x86-64 mingw-w64-tools wine64 wine
  socat xvfb gawk locales
  libgtk-3-dev xdotool x11-utils at-spi2-core python3-pyatspi imagemagick dbus-daemon
  msitools wixl lintian help2man dpkg-dev fakeroot icoutils python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The Italian locale lets the number tests compare with glibc's own rules.
if ! locale -a 2>/dev/null | grep -qi '^it_IT.utf8$'; then
  if [ "$(id -u)" -eq 0 ] && [ -f /etc/locale.gen ]; then
    sed -i 's/^# *\(it_IT.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^it_IT.UTF-8 UTF-8' /etc/locale.gen || echo 'it_IT.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null 2>&1 || true
  fi
fi

# The compiler cache, in the user's cache folder, holds the objects of the three build trees.
if command -v ccache >/dev/null; then
  ccache --max-size=12G >/dev/null 2>&1 || true
fi
