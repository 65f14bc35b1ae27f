#!/usr/bin/env bash
# Fetches the flash emulator the browser module injects, pinned to one version and checked
# against its published integrity hash, from the npm registry into the folder given (default:
# .deps/ruffle-<version> in the source tree). Does nothing when that folder is already complete.
set -euo pipefail
version=0.6.0
integrity=sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA==
root=$(cd "$(dirname "$0")/../.." && pwd)
dest=${1:-$root/.deps/ruffle-$version}

[ -f "$dest/ruffle.js" ] && [ -f "$dest/LICENSE_MIT" ] && exit 0
command -v npm >/dev/null || { echo "fetch-ruffle: npm is needed to fetch the flash emulator" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@ruffle-rs/ruffle@$version" >/dev/null)
tarball=$(ls "$work"/*.tgz)
actual=sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)
if [ "$actual" != "$integrity" ]; then
  echo "fetch-ruffle: $tarball does not match the pinned hash ($actual)" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work"
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
# Source maps are for the emulator's own developers.
rm -f "$work"/package/*.map
mv "$work/package" "$dest"
echo "fetch-ruffle: flash emulator $version in $dest"
