#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need. Run as root.
# Packages already installed are left alone, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config        # compiler and build
  libsqlite3-dev                          # SQL engine of the database layer
  qt6-base-dev libx11-dev                 # the window (Qt 6 Widgets); key-lock panels ask X11
  libgtest-dev libgmock-dev               # unit and scenario tests
  nlohmann-json3-dev                      # reading the JSON dumps of the Jet test files
  mdbtools                                # independent reader the Jet tests compare with
  xvfb xauth                              # a display for machines without one
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix              # the Windows program, cross-built (posix threads)
    wine64                                  # runs it and its tests here
  )
  # npm fetches the pinned SQLite amalgamation; Node.js's own npm serves when it is there.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi
# Further packages a caller asks for (the 32-bit compiler for ./build-windows i686).
read -r -a extra <<<"${YC_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Run this as root (or install them with apt-get) and try again." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
