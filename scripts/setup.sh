#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when they are missing.
# Safe to run again; does nothing once everything is there.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libfmt-dev libsqlite3-dev libcpp-httplib-dev pkg-config tcl
  g++-mingw-w64-x86-64 mingw-w64-tools wine64 wine
  socat xvfb gawk locales
  libgtk-3-dev xdotool x11-utils at-spi2-core python3-pyatspi imagemagick dbus-daemon
  msitools wixl lintian help2man dpkg-dev fakeroot icoutils python3
  chromium chromium-driver python3-selenium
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

# The Windows build compiles SQLite and cpp-httplib from Debian's source packages of the versions
# the native build links (libsqlite3-dev, libcpp-httplib-dev). apt fetches them from the archives
# this machine's own sources name, with lists of its own (the machine's apt setup is left as it
# is), into the user's cache folder, where cmake/ZuvServiceDeps.cmake looks for them.
sources_dir=${ZUV_DEBIAN_SOURCES:-${XDG_CACHE_HOME:-$HOME/.cache}/zuvnolva/debian-sources}
apt_dir=$sources_dir/apt
sources_updated=no
apt_source() {  # apt_source ARGS...: apt-get with the deb-src lists of $apt_dir
  apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}
fetch_source() {  # fetch_source SOURCE-PACKAGE BINARY-PACKAGE
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$2")
  version=${version#*:}
  [ -f "$sources_dir/${1}_${version}.dsc" ] && return 0
  if [ ! -d "$apt_dir/lists" ]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list 2>/dev/null >"$apt_dir/sources.list" || true
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
    done
  fi
  echo "setup: fetching Debian's source package $1 $version into $sources_dir"
  if [ "$sources_updated" = no ]; then
    apt_source update >/dev/null
    sources_updated=yes
  fi
  # The version of the native library; the newest one the archive has when it moved on.
  (cd "$sources_dir" && { apt_source source --download-only "$1=$version" >/dev/null 2>&1 ||
                          apt_source source --download-only "$1" >/dev/null; })
}
mkdir -p "$sources_dir"
for pair in sqlite3:libsqlite3-dev cpp-httplib:libcpp-httplib-dev; do
  fetch_source "${pair%%:*}" "${pair#*:}" ||
    echo "setup: could not fetch Debian's source package ${pair%%:*}: the Windows build needs it" >&2
done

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
