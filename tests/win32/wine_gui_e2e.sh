#!/usr/bin/env bash
# wine_gui_e2e.sh BIN ROOT: the monitor end to end under Wine on the build's Xvfb
# (scripts/wine-env): the main window appears with its title, LOG opens the log in Notepad
# and closes it again, frames sent by torvikctl.exe send on a third port of the bus reach the
# receive view (read through the widget-tree probe, triggered by probe_signal.exe); a script
# opened through the file chooser by its drive-letter path, saved as a copy (the bytes the
# Linux build writes) and opened again; the sender window sends it to torvikctl.exe dump in
# another process; and EXIT ends the monitor with the log as it ends on Linux.
set -uo pipefail
bin=$1
root=$2
source "$root/scripts/wine-env"
source "$root/tests/probe_lines.sh"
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

# Without a window manager Wine gives the main window an X window of its client area, but an
# owned window one of its whole frame, which Wine draws itself: a click in another window is
# placed on the screen from the probe's frame rectangle and the frame's width and caption as
# the main window shows them.
origin() {  # origin TITLE: the screen position of the window's frame, from the probe
  awk -v t="window \"$1\"" 'index($0, t) == 1 { print $(NF - 3), $(NF - 2); exit }' "$work/dump.txt"
}
click_in() {  # click_in TITLE CAPTION-REGEX: a real click on a widget of another window
  local line x y w h mx my px py ox oy
  line=$(in_window "$1" "^  [0-9]+ kind .* \"$2\"\$") && [ -n "$line" ] || return 1
  read -r _ _ _ x y w h _ <<< "$line"
  read -r mx my <<< "$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')"
  read -r px py <<< "$(origin "$title")"
  read -r ox oy <<< "$(origin "$1")"
  [ -n "$ox" ] && [ -n "$px" ] || return 1
  xdotool mousemove $((ox + mx - px + x + w / 2)) $((oy + my - py + y + h / 2)) click 1
}
choose() {  # choose TITLE NAME: NAME typed into the chooser's name field, then Enter
  local line x y w h cwin
  chooser="$1"  # read by the conditions, which check evaluates
  check "$chooser shown" 'dump && grep -q "^window \"$chooser\" shown" dump.txt' 10 || return 1
  cwin=$(window "$chooser\$")
  read -r _ _ _ x y w h _ <<< "$(in_window "$chooser" " kind 6 ")"
  xdotool mousemove --window "$cwin" $((x + w / 2)) $((y + h / 2)) click 1
  xdotool key --delay 20 ctrl+a type --delay 20 "$2"
  xdotool key Return
  check "$chooser answered" '[ -z "$(window "$chooser\$")" ]' 10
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

# Open... by the script's path with its drive letter, as Windows writes it; Save As... a copy by
# its bare name (the chooser moved to the script's folder); then the copy opened again.
mkdir "$work/scripts" && cp "$root/tests/fixtures/script_sample.s" "$work/scripts/sample.s"
xdotool windowraise "$win"
dump; click "Open\.\.\." && choose "Open script file" "$(winepath -w "$work/scripts/sample.s")"
dump; click "Save As\.\.\." && choose "Save script file" "copy"
check "Save As... writes the bytes the Linux build writes" \
  'cmp -s "$work/scripts/copy.s" "$root/tests/fixtures/script_sample_saved.s"' 5
rm -f "$work/scripts/sample.s"
dump; click "Open\.\.\." && choose "Open script file" "copy"
click "Send   Ctrl\\+W"
check "the sender window shows the reopened copy" '[ "$(sender_row1)" = "00:00:00:100 12 11 22 " ]'

# Send in the sender window, torvikctl.exe dump listening on the third port in another process.
# Until the dump's port is open its frames go unseen: a dump that began in the middle of a run
# (not the list's first frame) is started again.
dumped=""
sender_sends() {
  local listener tries
  TORVIK_REGISTRY="$(winepath -w "$root/data/sender.reg")" timeout 60 wine "$bin/torvikctl.exe" dump --port 3 --count 4 \
    --seconds 30 >"$work/dump.out" 2>"$work/dump.err" &
  listener=$!
  for tries in $(seq 1 10); do
    dump && click_in SENDER "Send" || return 1
    wait_for '! kill -0 $listener 2>/dev/null' 3 && break
  done
  wait $listener
  dumped=$(tr -d '\r' < "$work/dump.out" | sed 's/^([0-9.]*) //')
  [ "$dumped" = 'port3 093#1122
port3 0D5#
port3 0D5#
port3 0D5#' ] && grep -q 'received 4 lost 0' "$work/dump.err"
}
check "Send in the sender window reaches torvikctl.exe dump" 'sender_sends' 120 ||
  { echo "dump gave: $dumped"; cat "$work/dump.err"; in_window SENDER ' kind (7|42) '; }

# EXIT; a clean run's log ends as on Linux: shutdown writes only failures.
xdotool windowraise "$win"
check "EXIT is pressed" 'dump && click "EXIT +Alt\\+X"' 10
check "EXIT ends the monitor" '! kill -0 $pid 2>/dev/null'
code=1
if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; pid=""; fi
check "the monitor exits with code 0" '[ $code = 0 ]' 1
tr -d '\r' < torvik.log > log.txt
check "the log is complete, without an error line" '[ -s log.txt ] && ! grep -q "^@" log.txt' 1
# After start-up only the script reader's messages on the opened scripts (and blank lines).
log_ends_cleanly() {
  local rest
  grep -q "^Find \[2\] Can Devices End$" log.txt || return 1
  rest=$(sed -n '/^OpenGL: /,$p' log.txt) && [ -n "$rest" ] || return 1
  ! sed 1d <<< "$rest" | grep -q -v -E '^(\$|$)'
}
check "the log ends as on Linux: the devices found, the OpenGL line, the reader's messages" log_ends_cleanly 1
tail -n 5 log.txt
exit $((failures > 0))
