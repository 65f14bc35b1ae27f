#!/bin/sh
# The signed manifest a release publishes beside its program file (at the file's address +
# ".manifest"): the version the file is, its size and SHA-256, signed with the maker's Ed25519
# key. The program installs a downloaded file only when its manifest verifies with the public key
# it was built with, names the version it was offered, newer than its own, and matches the file.
#
#   sign-update.sh KEY.pem VERSION FILE > FILE.manifest   the manifest, on standard output
#   sign-update.sh --public-key KEY.pem                   the key's public half as 64 hex digits,
#                                                         for -DLYM_UPDATE_PUBLIC_KEY
#
# A key is made once with `openssl genpkey -algorithm ed25519 -out KEY.pem` and kept secret.
# Needs openssl 3 and the POSIX tools.
set -eu

usage() {
  echo "usage: sign-update.sh KEY.pem VERSION FILE > FILE.manifest" >&2
  echo "       sign-update.sh --public-key KEY.pem" >&2
  exit 2
}

hex() { od -An -v -tx1 | tr -d ' \n'; }

if [ "${1:-}" = "--public-key" ]; then
  [ $# -eq 2 ] || usage
  # The DER form of an Ed25519 public key ends with its 32 raw bytes.
  openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | hex
  echo
  exit 0
fi
[ $# -eq 3 ] || usage
key=$1 version=$2 file=$3
# The version as the program's notice names it: 1 to 32 characters without blanks.
case "$version" in
  "" | *[!0-9A-Za-z._+-]*) echo "sign-update.sh: the version must be letters, digits, '.', '_', '+', '-'" >&2; exit 2 ;;
esac
[ ${#version} -le 32 ] || { echo "sign-update.sh: the version has more than 32 characters" >&2; exit 2; }
[ -f "$file" ] || { echo "sign-update.sh: no file $file" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(wc -c <"$file" | tr -d ' ')
sha256=$(openssl dgst -sha256 -binary "$file" | hex)
printf 'lanyingmi-update-manifest 1\nversion %s\nsize %s\nsha256 %s\n' "$version" "$size" "$sha256" >"$work/signed"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/signed" -out "$work/signature"
cat "$work/signed"
printf 'ed25519 %s\n' "$(hex <"$work/signature")"
