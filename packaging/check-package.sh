#!/usr/bin/env bash
# Checks the Debian package the way a user meets it: installs it with dpkg, starts the program
# from its menu entry as a normal user (nobody) on a private X server with a window manager, takes
# a screenshot, ends the program, purges the package and checks that none of its files is left.
#   check-package.sh <package.deb> <work folder>     (as root; the screenshot is <work>/installed.png)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: check-package.sh <package.deb> <work folder>" >&2; exit 2; }
deb=$(realpath "$1")
work=$(realpath -m "$2")
fail() { echo "check-package: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "dpkg -i needs root"
for tool in Xvfb openbox xdotool xprop import man; do
  command -v $tool >/dev/null || fail "$tool is not installed"
done

name=$(dpkg-deb -f "$deb" Package)
installed() { dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; }
installed && fail "$name is installed already; remove it first (dpkg -P $name)"

rm -rf "$work"
mkdir -p "$work/home"
server= wm= program= ours=
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  # A check that fails half-way leaves no package behind either.
  if [ -n "$ours" ] && installed; then dpkg -P "$name" >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT

# --- install --------------------------------------------------------------------------------
ours=1
dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || fail "dpkg -i failed (see $work/dpkg-install.log)"
dpkg -L "$name" >"$work/files"
desktop=/usr/share/applications/net.lanyingmi.lanyingmi.desktop
program_file=/usr/lib/lanyingmi/岚影迷
for file in /usr/bin/lanyingmi "$program_file" /usr/lib/lanyingmi/lanyingmi_browser.so \
            /usr/lib/lanyingmi/lanyingmi_engine_process \
            /usr/lib/lanyingmi/ruffle/ruffle.js "$desktop" /usr/share/icons/hicolor/128x128/apps/lanyingmi.png \
            /usr/share/icons/hicolor/64x64@2/apps/lanyingmi.png /usr/share/metainfo/net.lanyingmi.lanyingmi.metainfo.xml \
            /usr/share/man/man1/lanyingmi.1.gz; do
  grep -qxF "$file" "$work/files" && [ -e "$file" ] || fail "the package does not install $file"
done
[ "$(readlink -f /usr/bin/lanyingmi)" = "$program_file" ] || fail "/usr/bin/lanyingmi does not lead to the program"
if ldd "$program_file" /usr/lib/lanyingmi/lanyingmi_browser.so | grep -q 'not found'; then
  fail "libraries missing: $(ldd "$program_file" /usr/lib/lanyingmi/lanyingmi_browser.so | grep 'not found')"
fi
# The command line answers without a display, as a terminal user meets it, and so does its manual.
as_terminal_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin LANG=C.UTF-8)
version=$("${as_terminal_user[@]}" lanyingmi --version) || fail "lanyingmi --version failed"
[ "$version" = "岚影迷 $(dpkg-deb -f "$deb" Version)" ] || fail "lanyingmi --version printed \"$version\""
help=$("${as_terminal_user[@]}" lanyingmi --help) || fail "lanyingmi --help failed"
[[ $help == *--version* ]] || fail "lanyingmi --help names no --version"
manual=$(MANWIDTH=80 man -l /usr/share/man/man1/lanyingmi.1.gz 2>&1) || fail "the manual page does not read"
[[ $manual == *SYNOPSIS*--version* ]] || fail "the manual page does not read: $manual"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "$desktop is not a valid desktop entry"
fi
echo "check-package: installed $(wc -l <"$work/files") paths; depends: $(dpkg-deb -f "$deb" Depends | cut -c1-120)..."

# --- start from the menu entry, as a normal user ----------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -ac 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb gave no display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

chown nobody "$work/home"
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups
         env -i HOME="$work/home" DISPLAY="$DISPLAY" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8
         XDG_DATA_DIRS=/usr/local/share:/usr/share)
if command -v dex >/dev/null; then
  "${as_user[@]}" dex "$desktop" >"$work/program.log" 2>&1 &
else
  # The Exec line without its field codes.
  read -r -a exec_line <<<"$(sed -n 's/^Exec=//p' "$desktop" | head -n1 | sed 's/ %[fFuUdDnNickvm]//g')"
  "${as_user[@]}" "${exec_line[@]}" >"$work/program.log" 2>&1 &
fi
window=
for _ in $(seq 60); do
  window=$(xdotool search --onlyvisible --name '^岚影迷$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no program window appeared (see $work/program.log)"
program=$(xdotool getwindowpid "$window")
[ "$(readlink "/proc/$program/exe")" = "$program_file" ] || fail "the window is not the installed program's"
[ "$(stat -c %U "/proc/$program")" = nobody ] || fail "the program does not run as the user who started it"
# The desktop's task bar finds the menu entry, and its icon, by the window's class.
wm_class=$(printf '%b' "$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')")
[ "$wm_class" = "$(sed -n 's/^StartupWMClass=//p' "$desktop")" ] ||
  fail "the window's class \"$wm_class\" is not the menu entry's StartupWMClass"
sleep 4
import -window root "$work/installed.png"
colours=$(/usr/bin/convert "$work/installed.png" -format %k info:)
[ "$colours" -gt 200 ] || fail "the screenshot has $colours colours: the window did not paint"
echo "check-package: the menu entry started $program_file as nobody; screenshot $work/installed.png ($colours colours)"

# After its first paint the program readies the web engine for the first play: the engine's
# processes, sandboxed as the user's are, start through the installed launcher with its allocator,
# and the warmed page's process (made from another) runs.
engine_processes() { # the engine's processes below $1, one "pid parent-is-engine" a line
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    if tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null | grep -q QtWebEngineProcess; then
      echo "$child ${2:-0}"
      engine_processes "$child" 1
    else
      engine_processes "$child" 0
    fi
  done
}
for _ in $(seq 120); do
  engines=$(engine_processes "$program")
  [[ "$engines" == *" 1"* ]] && break
  sleep 0.5
done
[[ "$engines" == *" 1"* ]] || fail "the web engine made no page process (see $work/program.log)"
while read -r pid _; do
  grep -q libjemalloc "/proc/$pid/maps" || fail "the engine's process $pid runs without the launcher's allocator"
done <<<"$engines"
! grep -q libjemalloc "/proc/$program/maps" || fail "the program's own process runs with the engine's allocator"
echo "check-package: $(wc -l <<<"$engines") web engine processes, each with the launcher's allocator"

# The program ends as at a session's end: the main window closes and the usual shutdown runs.
kill -TERM "$program"
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the program did not end on SIGTERM"
program=

# --- remove -----------------------------------------------------------------------------------
dpkg -P "$name" >"$work/dpkg-purge.log" 2>&1 || fail "dpkg -P failed (see $work/dpkg-purge.log)"
ours=
left=0
while IFS= read -r path; do
  # Shared folders (/usr/bin, the icon theme ...) stay; every file and link of the package goes.
  if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
    echo "check-package: left behind: $path" >&2
    left=$((left + 1))
  fi
done <"$work/files"
for folder in /usr/lib/lanyingmi /usr/share/doc/lanyingmi; do
  [ -e "$folder" ] && { echo "check-package: left behind: $folder" >&2; left=$((left + 1)); }
done
[ $left -eq 0 ] || fail "$left paths left after dpkg -P"
echo "check-package: dpkg -P removed every file of $name"
