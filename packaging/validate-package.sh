#!/usr/bin/env bash
# Runs on the Debian package the validators a distribution and the software centres run, and
# prints each one's verdict:
#   lintian                     the package; an error, or a warning the package does not override
#                               in its lintian overrides file, fails
#   appstreamcli validate       the software centre entry (usr/share/metainfo/)
#   appstreamcli validate-tree  the installed tree: the entry together with its desktop entry and icons
#   desktop-file-validate       the menu entry (usr/share/applications/)
# Every validator runs; the script fails when any of them does.
#   validate-package.sh <package.deb> <work folder>
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: validate-package.sh <package.deb> <work folder>" >&2; exit 2; }
deb=$(realpath "$1")
work=$(realpath -m "$2")
for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
  command -v $tool >/dev/null || { echo "validate: $tool is not installed" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/tree"
dpkg-deb -x "$deb" "$work/tree" || { echo "validate: $deb does not unpack" >&2; exit 1; }
failed=()

# verdict <name> <log> <exit code>: the validator's words, then one line that says how it went.
verdict() {
  sed 's/^/    /' "$2"
  if [ "$3" -eq 0 ]; then
    echo "validate: $1: passed"
  else
    echo "validate: $1: FAILED (exit code $3)"
    failed+=("$1")
  fi
}

# Lintian unpacks what it checks: as root it does so as nobody, from a copy nobody can read.
lintian_run=(lintian)
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/lintian"
  cp "$deb" "$work/lintian/"
  deb_for_lintian="$work/lintian/$(basename "$deb")"
  chown -R nobody "$work/lintian"
  lintian_run=(setpriv --reuid=nobody --regid=nogroup --clear-groups
               env -i HOME="$work/lintian" TMPDIR="$work/lintian" PATH=/usr/bin:/bin LANG=C.UTF-8 lintian)
else
  deb_for_lintian=$deb
fi
# Information and pedantic notes are shown; only errors and warnings fail.
"${lintian_run[@]}" --display-info --pedantic --fail-on error,warning "$deb_for_lintian" >"$work/lintian.log" 2>&1
verdict lintian "$work/lintian.log" $?

# The screenshots' addresses name the published release, which may not exist yet: no address is
# fetched.
metainfo=("$work"/tree/usr/share/metainfo/*.metainfo.xml)
if [ -e "${metainfo[0]}" ]; then
  appstreamcli validate --no-net --pedantic "${metainfo[@]}" >"$work/appstream.log" 2>&1
  verdict "appstreamcli validate" "$work/appstream.log" $?
  appstreamcli validate-tree --no-net --pedantic "$work/tree" >"$work/appstream-tree.log" 2>&1
  verdict "appstreamcli validate-tree" "$work/appstream-tree.log" $?
else
  echo "validate: appstreamcli validate: FAILED (the package has no usr/share/metainfo/*.metainfo.xml)"
  failed+=(appstreamcli)
fi

desktop=("$work"/tree/usr/share/applications/*.desktop)
if [ -e "${desktop[0]}" ]; then
  desktop-file-validate "${desktop[@]}" >"$work/desktop.log" 2>&1
  verdict desktop-file-validate "$work/desktop.log" $?
else
  echo "validate: desktop-file-validate: FAILED (the package has no usr/share/applications/*.desktop)"
  failed+=(desktop-file-validate)
fi

[ ${#failed[@]} -eq 0 ] || { echo "validate: failed: ${failed[*]}" >&2; exit 1; }
echo "validate: every validator passed"
