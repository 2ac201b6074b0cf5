#!/usr/bin/env bash
# wine_gui_e2e.sh BIN ROOT: the monitor end to end under Wine on the build's Xvfb
# (scripts/wine-env): the main window appears with its title, LOG opens the log in Notepad
# and closes it again, frames sent by torvikctl.exe send on a third port of the bus reach the
# receive view (read through the widget-tree probe, triggered by probe_signal.exe), and Alt+X
# ends the monitor with its closing log lines.
set -uo pipefail
bin=$1
root=$2
source "$root/scripts/wine-env"
# The display must be up before Wine's programs need it (also when CTest runs this alone).
wine_up
title="Torvik PCL841  utility (Test only, v. 0.86a) "
viewer="torvik.log - Notepad"  # also a regular expression: "." is any character
work=$(mktemp -d /tmp/torvik-wine-gui-XXXXXX)
export TORVIK_CARD_DIR="torvik-card-gui-$$"
failures=0
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wine "$bin/probe_signal.exe" "$viewer" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # wait_for CONDITION [seconds]
  local deadline=$((SECONDS + ${2:-30}))
  until eval "$1"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}
check() {  # check WHAT CONDITION [seconds]
  if wait_for "$2" "${3:-30}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
window() { xdotool search --name "^$1" 2>/dev/null | head -1; }  # a regular expression
dump() {  # the widget tree anew into $work/dump.txt (a text file: CR LF on Windows)
  rm -f "$work/dump.txt"
  wine "$bin/probe_signal.exe" "$title" && wait_for '[ -s "$work/dump.txt" ]' 20 && sed -i 's/\r$//' "$work/dump.txt"
}
click() {  # click CAPTION-REGEX: a real click in the middle of the widget
  local line x y w h
  line=$(grep -m1 -E "^  [0-9]+ kind .* \"$1\"\$" "$work/dump.txt") || return 1
  read -r _ _ _ x y w h _ <<< "$line"
  xdotool mousemove --window "$win" $((x + w / 2)) $((y + h / 2)) click 1
}

wine regedit /S "$(winepath -w "$root/data/registry.reg")"
cp "$root/tests/fixtures/script_sample.s" "$work/sample.s"
cd "$work"
TORVIK_WIDGET_DUMP="$(winepath -w "$work/dump.txt")" TORVIK_MSGBOX=stderr wine "$bin/torvik.exe" >"$work/out.txt" 2>&1 &
pid=$!
win=""
check "the main window appears with its title" 'win=$(window "Torvik PCL841  utility"); [ -n "$win" ] && dump && grep -q "^window \"$title\" shown" dump.txt' 60
[ -n "$win" ] || { cat "$work/out.txt" >&2; exit 1; }

# Each click is repeated until its effect shows, so that a click lost on the way fails no case.
receiving() { dump && grep -qE ' 1 "Receive"$' dump.txt; }
viewer_up() { [ -n "$(window "$viewer")" ]; }
viewer_gone() { [ -z "$(window "$viewer")" ]; }
check "Receive switches on" 'dump && click "Receive" && wait_for receiving 3'
check "LOG opens the log in Notepad" 'dump && click "LOG.*" && wait_for viewer_up 5'
# The bare X server has no window manager: the viewer opens above the main window, which is
# raised again for the next click.
check "LOG again closes it" 'xdotool windowraise "$win" && dump && click "LOG.*" && wait_for viewer_gone 5'

# A third port on the bus, for torvikctl beside the monitor, which holds ports 1 and 2.
sent=""
check "torvikctl.exe send on port 3 is acknowledged" \
  'sent=$(TORVIK_REGISTRY="$(winepath -w "$root/data/sender.reg")" wine "$bin/torvikctl.exe" send "$(winepath -w "$work/sample.s")" --port 3 2>&1 | tr -d "\r"); [ "$sent" = "sent 4 failed 0" ]'
# The first row: line 1, identifier 0x093 as its two bytes (12, 3), length 2, data 11 22.
check "the frames reach the receive view" 'dump && grep -A7 -E "kind 6 .* \"1\"$" dump.txt | tr -d "\n" | grep -q "\"12\".*\"3\".*\"2\".*\"11\".*\"22\""'

xdotool key --window "$win" alt+x
check "Alt+X ends the monitor" '! kill -0 $pid 2>/dev/null'
code=1
if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; pid=""; fi
check "the monitor exits with code 0" '[ $code = 0 ]' 1
check "the log is complete, without an error line" '[ -s torvik.log ] && ! grep -q "^@" torvik.log' 1
tail -n 5 torvik.log
exit $((failures > 0))
