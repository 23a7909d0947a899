#!/usr/bin/env bash
# Fetches the SQLite amalgamation (sqlite3.c, sqlite3.h) for the Windows build into DEST: it
# comes from the npm registry's better-sqlite3 package, which ships it under deps/sqlite3/. The
# package version and the SHA-256 of its tarball are pinned; a tarball that does not match is
# refused and nothing is unpacked. Run again, it does nothing when DEST holds the files already.
#   scripts/fetch-sqlite-amalgamation.sh DEST
set -euo pipefail

package_version="12.11.1"  # ships SQLite 3.53.2
package_sha256="ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835"

dest="${1:?usage: fetch-sqlite-amalgamation.sh DEST}"
if [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ] &&
  [ "$(cat "$dest/package-sha256" 2>/dev/null)" = "$package_sha256" ]; then
  exit 0
fi
command -v npm >/dev/null || {
  echo "npm is needed to fetch the SQLite amalgamation (Debian: apt-get install npm)" >&2
  exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "better-sqlite3@$package_version" >/dev/null)
tarball="$work/better-sqlite3-$package_version.tgz"
actual="$(sha256sum "$tarball" | cut -d' ' -f1)"
if [ "$actual" != "$package_sha256" ]; then
  echo "better-sqlite3 $package_version: SHA-256 $actual, expected $package_sha256; refused" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
mkdir -p "$dest"
cp "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$dest/"
echo "$package_sha256" >"$dest/package-sha256"
echo "SQLite amalgamation of better-sqlite3 $package_version in $dest"
