#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, quietly: Wine's own diagnostics off, its
# prefix in the build folder (made on first use) unless WINEPREFIX is set. CTest runs every
# Windows test through this.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$here/build/wine-prefix}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine="$(command -v wine64 || true)"
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"
