#!/usr/bin/env bash
# Runs a command on a private X server: Xvfb picks a free display itself (-displayfd), so test
# programs started side by side never share or race for one. The server ends with the command.
# A private session bus comes with it, as with a user's desktop: with a display and no bus, the web
# engine's D-Bus library forks from the running program to start one, and under the address
# sanitizer that child can spin for ever on an allocator lock held at the fork.
# OWN_DISPLAY_SCREEN sets its screen (default 1280x1024x24); OWN_DISPLAY_WM names a window manager
# to run on it (windows can then be minimised, as on a user's desktop).
set -euo pipefail
command -v Xvfb >/dev/null || { echo "on-own-display: Xvfb is not installed" >&2; exit 1; }
work=$(mktemp -d)
# Waits until process $2 ($3) has written what it gives ($4) into file $1, as it does once started.
await_start() {
  for _ in $(seq 200); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || { echo "on-own-display: $3 did not start" >&2; exit 1; }
    sleep 0.05
  done
  echo "on-own-display: $3 gave no $4" >&2
  exit 1
}
Xvfb -displayfd 3 -screen 0 "${OWN_DISPLAY_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
manager=
bus=
trap 'kill $manager $bus $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
await_start "$work/display" $server Xvfb display
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
if command -v dbus-daemon >/dev/null; then
  dbus-daemon --session --nofork --address="unix:dir=$work" --print-address=4 4>"$work/bus" 2>/dev/null &
  bus=$!
  await_start "$work/bus" $bus dbus-daemon address
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
fi
if [ -n "${OWN_DISPLAY_WM:-}" ]; then
  "$OWN_DISPLAY_WM" >/dev/null 2>&1 &
  manager=$!
  # The manager has taken the display once it names itself on the root window.
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi
"$@"
