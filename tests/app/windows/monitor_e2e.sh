#!/usr/bin/env bash
# monitor_e2e.sh TORVIK OUTDIR [CASE...]: starts the real monitor on the X display in $DISPLAY
# and drives it with xdotool; captions, switch states and windows are read through the
# widget-tree probe (TORVIK_WIDGET_DUMP, SIGUSR1). Every wait is for a condition, with a
# deadline. Screenshots of the main window in hex and bits mode and of the file chooser go to
# OUTDIR.
set -uo pipefail
bin=$(realpath "$1"); out=$(realpath -m "$2"); shift 2
mkdir -p "$out"
title="Torvik PCL841  utility (Test only, v. 0.86a) "
fixtures=$(cd "$(dirname "$0")/../../fixtures" && pwd)
scripts=$(cd "$(dirname "$0")/../../../scripts" && pwd)
source "$(dirname "$0")/../../probe_lines.sh"
failures=0
# The instance lock lives in the runtime directory: one of this run's own, so that a monitor
# running elsewhere (another test, a user) is not taken for this run's first instance.
export XDG_RUNTIME_DIR; XDG_RUNTIME_DIR=$(mktemp -d /tmp/torvik-e2e-run.XXXXXX)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# ---- Fixture --------------------------------------------------------------------------------

registry() {  # registry $1=device count: ports 1..n on one bus; port 2 sends 0xA5 bytes (or $generator)
  echo 'REGEDIT4'
  echo '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\ADSDAQ]'
  for ((i = 1; i <= $1; i++)); do
    printf '[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device00%d]\n' $((i - 1))
    printf '"DeviceName"="port %d"\n"Backend"="sim"\n"Bus"="e2e%s"\n"Port"=dword:0000000%d\n' "$i" "$$" "$i"
    printf '"HostID"=dword:00000007\n"Baud"=dword:00000003\n'
    [ "$i" = 2 ] && echo "\"Generator\"=\"${generator:-rate=200;ids=0x123;data=A5A5A5A5A5A5A5A5;dlc=8}\""
  done
}

start() {  # start [device count]: a fresh monitor in a fresh start directory
  work=$(mktemp -d /tmp/torvik-e2e.XXXXXX)
  registry "${1:-2}" > "$work/registry.reg"
  cd "$work" || return 1
  # The simulated card's devices are held per card directory: with one of its own, a monitor
  # that runs meanwhile elsewhere (another test, a user) cannot hold this run's devices.
  TORVIK_CARD_DIR="$work/card" TORVIK_REGISTRY="$work/registry.reg" TORVIK_WIDGET_DUMP="$work/dump.txt" \
    TORVIK_MSGBOX=stderr env --default-signal=INT,TERM,HUP "$bin" > "$work/stdout.txt" 2>&1 < /dev/null &
  pid=$!
  win=""
  # The probe answers once the main window is built and shown; before that a click or a dump
  # would go nowhere.
  if ! wait_for 'win=$(xdotool search --name "^Torvik PCL841" 2>/dev/null | head -1); [ -n "$win" ] &&
                 dump && grep -q "^window \"$title\" shown" "$work/dump.txt"' 30; then
    echo "FAIL $case: no main window"; failures=$((failures + 1)); stop; return 1
  fi
}

stop() {
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  cd / && rm -rf "$work"
}

wait_for() {  # wait_for CONDITION [seconds]
  local deadline=$((SECONDS + ${2:-20}))
  until eval "$1"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

dump() {  # writes the widget tree anew into $work/dump.txt
  rm -f "$work/dump.txt"
  kill -USR1 "$pid" && wait_for '[ -s "$work/dump.txt" ]' 10
}

widget() {  # widget CAPTION-REGEX: the probe line of the first widget whose caption matches
  grep -m1 -E "^  [0-9]+ kind .* \"$1\"\$" "$work/dump.txt"
}

dumped() {  # dumped CAPTION-REGEX: a fresh dump shows such a widget
  dump && widget "$1" > /dev/null
}

click() {  # click CAPTION-REGEX: a real click in the middle of the widget
  local line x y w h
  line=$(widget "$1") || return 1
  read -r _ _ _ x y w h _ <<< "$line"
  xdotool mousemove --window "$win" $((x + w / 2)) $((y + h / 2)) click 1
}

keys() {  # keys KEY...: typed into the main window (pointer over it, focus on it)
  xdotool mousemove --window "$win" 700 415 windowfocus --sync "$win" 2>/dev/null
  xdotool key --delay 30 "$@"
}

check() {  # check NAME CONDITION [seconds]
  if wait_for "$2" "${3:-20}"; then echo "ok   $case: $1"; else echo "FAIL $case: $1"; failures=$((failures + 1)); fi
}

# Row 1's message number and first data byte (slots 4 and 10 of the receive view).
row_number() { dump && awk '/^  [0-9]+ kind 6 /{n++; if (n == 2) {gsub(/"/, "", $NF); print $NF; exit}}' "$work/dump.txt"; }

# ---- Cases ----------------------------------------------------------------------------------

case_start() {
  start || return
  check "exact window title" '[ "$(xdotool getwindowname $win)" = "$title" ]'
  check "status line reads Ready..." 'dumped "Ready\.\.\."'
  check "window line of the probe" 'grep -q "^window \"$title\" shown" "$work/dump.txt"'
  # The button column's separators, 1 and 8 pixels high, plus their kind's padding of 2 (the last below TRACE).
  check "separators keep their heights" \
    '[ "$(awk '"'"'/^  [0-9]+ kind 11 /{printf "%s ", $7}'"'"' "$work/dump.txt")" = "3 10 10 3 3 3 10 3 3 " ]' 1
  stop
}

case_receive() {
  start || return
  dump; click "Receive"
  check "switch on" 'dumped "Receive" && widget "Receive" | grep -q " 1 \"Receive\"$"'
  check "frames from port 2 arrive" 'n=$(row_number); [ "${n:-0}" -gt 0 ]'
  first=$n
  check "rows update" 'n=$(row_number); [ "${n:-0}" -gt "$first" ]'
  check "hex byte shown" 'dumped "A5"'
  import -window "$win" "$out/main_hex.png"
  click "\[HEX\]"
  check "bits mode caption" 'dumped "\[BITS\]"'
  check "0xA5 shown as 10100101" 'dumped "10100101"'
  import -window "$win" "$out/main_bits.png"
  click "Receive"
  check "switch off" 'dumped "Receive" && widget "Receive" | grep -q " 0 \"Receive\"$"'
  stop
}

type_port() {  # type_port N: replaces the port field's text and enters it
  local line x y w h
  line=$(grep -m1 -E '^  [0-9]+ kind 6 ' "$work/dump.txt") || return 1
  read -r _ _ _ x y w h _ <<< "$line"
  xdotool mousemove --window "$win" $((x + w / 2)) $((y + h / 2)) click 1
  keys End BackSpace BackSpace "$@" Return
}

case_port() {
  start || return
  dump; type_port 1 1
  check "port 11 refused" 'dumped "Bad value: port \[0,\.\.10\]\.\.\."'
  stop
  start 1 || return
  dump; type_port 2
  check "port 2 without a device" 'dumped "Can\`t set port\.\.\."'
  stop
}

case_reinit() {
  start || return
  dump; click "REINIT"
  check "REINIT's device summary" 'dumped "Can Devices 2, can cangui init 2"'
  stop
}

case_log() {
  start || return
  viewer="torvik.log - Notepad"
  keys ctrl+l
  check "LOG opens the viewer" 'xdotool search --name "^$viewer\$" > /dev/null'
  keys ctrl+l
  check "LOG again closes it" '! xdotool search --name "^$viewer\$" > /dev/null'
  stop
}

sender_placed() {  # the sender window's top: main window's foot + 24, at most screen height - 500
  local my mh sy screen_h expected  # window lines end in x y w h
  read -r my mh <<< "$(grep -m1 "^window \"$title\"" "$work/dump.txt" | awk '{print $(NF-2), $NF}')"
  sy=$(grep -m1 '^window "SENDER"' "$work/dump.txt" | awk '{print $(NF-2)}')
  read -r _ screen_h <<< "$(xdotool getdisplaygeometry)"
  expected=$((my + mh + 24))
  [ $expected -gt $((screen_h - 500)) ] && expected=$((screen_h - 500))
  [ $expected -lt 0 ] && expected=0
  [ "$sy" = "$expected" ]
}

case_sender() {
  start || return
  keys ctrl+w
  check "Ctrl+W shows the sender window" 'dump && grep -q "^window \"SENDER\" shown" "$work/dump.txt"'
  check "it opens below the main window, no lower than 500 above the screen's foot" 'sender_placed'
  keys ctrl+w
  check "Ctrl+W again hides it" 'dump && grep -q "^window \"SENDER\" hidden" "$work/dump.txt"'
  stop
}

case_exit() {
  start || return
  keys alt+x
  check "Alt+X ends the program" '! kill -0 $pid 2>/dev/null'
  wait "$pid"; code=$?
  check "exit code 0" '[ $code = 0 ]' 1
  # A clean run's log ends with the last line of start-up: shutdown writes only failures.
  check "log complete, ends with the OpenGL line" \
    'grep -q "^Find \[2\] Can Devices End$" torvik.log && tail -1 torvik.log | grep -q "^OpenGL: "' 1
  check "no error reported" '! grep -q "^@" torvik.log && ! grep -q "accepted of errors" stdout.txt' 1
  cd / && rm -rf "$work"
}

case_second() {
  start || return
  mkdir "$work/second"
  (cd "$work/second" && timeout 20 "$bin" > /dev/null 2>&1); code=$?
  check "second instance leaves at once with 0" '[ $code = 0 ]' 1
  check "second instance writes no log" '[ ! -e "$work/second/torvik.log" ]' 1
  check "first instance unaffected" 'kill -0 $pid && dumped "Ready\.\.\." && grep -q "^window \"$title\" shown" "$work/dump.txt"'
  stop
}

case_close_refused() {  # a close asked for while the file chooser (a modal box) is up is refused
  start || return
  local close_request
  close_request="$(dirname "$bin")/close_request"
  dump; click "Open\.\.\."
  check "chooser up" 'dump && grep -q "^window \"Open script file\" shown" "$work/dump.txt"'
  "$close_request" "$win"
  keys alt+x
  # Two probe round trips after the request: the window thread has read it by then.
  check "close and Alt+X refused meanwhile" 'dump && dump && kill -0 $pid && grep -q "^window \"$title\" shown" "$work/dump.txt"'
  local x y w h cwin
  cwin=$(xdotool search --name "^Open script file\$" | head -1)
  read -r _ _ _ x y w h _ <<< "$(in_window "Open script file" '"Cancel"$')"
  xdotool mousemove --window "$cwin" $((x + w / 2)) $((y + h / 2)) click 1
  check "chooser gone" 'dump && ! grep -q "^window \"Open script file\"" "$work/dump.txt"'
  "$close_request" "$win"
  check "the same request ends the program once the box is gone" '! kill -0 $pid 2>/dev/null'
  wait "$pid"; code=$?
  check "exit code 0" '[ $code = 0 ]' 1
  cd / && rm -rf "$work"
}

case_signals() {  # SIGTERM, SIGINT and SIGHUP close the program as EXIT does
  local sig code viewer="torvik.log - Notepad"
  for sig in TERM INT HUP; do
    start || return
    keys ctrl+l
    check "SIG$sig: the log viewer is up" 'xdotool search --name "^$viewer\$" > /dev/null'
    kill -s "$sig" "$pid"
    check "SIG$sig ends the program" '! kill -0 $pid 2>/dev/null'
    wait "$pid"; code=$?
    check "SIG$sig: exit code 0, as after EXIT" '[ $code = 0 ]' 1
    check "SIG$sig: logged by name" "grep -q '^Signal SIG$sig (.*): the main window is closed as by EXIT\$' torvik.log" 1
    check "SIG$sig: the log viewer is closed" '! xdotool search --name "^$viewer\$" > /dev/null'
    check "SIG$sig: no error reported" '! grep -q "^@" torvik.log && ! grep -q "accepted of errors" stdout.txt' 1
    cd / && rm -rf "$work"
  done
}

case_display_lost() {  # the X server goes away under the monitor: logged, ports closed, exit 1
  local n=$(( ($$ % 300) + 1300 )) saved=$DISPLAY code
  "$scripts/xvfb-start" "$n" || { echo "FAIL $case: no Xvfb :$n"; failures=$((failures + 1)); return; }
  export DISPLAY=":$n"
  if start; then
    kill "$(cat "/tmp/torvik-xvfb-$n.pid")"
    check "the program ends" '! kill -0 $pid 2>/dev/null'
    wait "$pid"; code=$?
    check "exit code 1" '[ $code = 1 ]' 1
    check "the loss is logged with the display's name" \
      "grep -q '^Display :$n lost: the X server went away; the ports are closed and the program ends\$' torvik.log" 1
    check "the ports were closed, the log's last line" \
      'tail -1 torvik.log | grep -q "^Ports closed after the display was lost: exit 1$"' 1
    check "no abort message" '! grep -q "terminate called" stdout.txt' 1
    cd / && rm -rf "$work"
  fi
  "$scripts/xvfb-stop" "$n"
  export DISPLAY=$saved
}

case_no_display() {  # without an X server: the box's text, then the display and the reason
  local dir code display
  dir=$(mktemp -d /tmp/torvik-e2e.XXXXXX)
  for display in "" ":1999"; do
    (cd "$dir" && DISPLAY=$display TORVIK_MSGBOX=stderr TORVIK_CARD_DIR="$dir/card" \
       timeout 20 "$bin" > "$dir/out.txt" 2>&1 < /dev/null); code=$?
    check "DISPLAY='$display': exit code 1" '[ $code = 1 ]' 1
    check "DISPLAY='$display': the box's text" 'grep -q "RegisterClass() failed:  Can\`t register window class\." "$dir/out.txt"' 1
    if [ -z "$display" ]; then
      check "no DISPLAY: said so" 'grep -q "^Can\`t open the display: DISPLAY is not set$" "$dir/out.txt"' 1
    else
      check "DISPLAY=$display: named with the reason" 'grep -q "^Can\`t open display \":1999\": ." "$dir/out.txt"' 1
    fi
  done
  rm -rf "$dir"
}

case_log_unwritable() {  # a log that cannot be made or written: said once, on stderr and in the status line
  local target
  for target in folder full; do
    work=$(mktemp -d /tmp/torvik-e2e.XXXXXX)
    mkdir -p "$work/start"
    if [ $target = folder ]; then mkdir "$work/start/torvik.log"; reason="Is a directory"
    else ln -s /dev/full "$work/start/torvik.log"; reason="No space left on device"; fi
    local saved=$work
    work="$work/start"
    cd "$work" && registry 2 > "$work/registry.reg" && cd / || return
    # start() makes its own directory; this case starts the monitor in the prepared one.
    (cd "$work" && TORVIK_CARD_DIR="$work/card" TORVIK_REGISTRY="$work/registry.reg" TORVIK_WIDGET_DUMP="$work/dump.txt" \
       TORVIK_MSGBOX=stderr exec env --default-signal=INT,TERM,HUP "$bin" > "$saved/stdout.txt" 2>&1 < /dev/null) &
    pid=$!
    check "$target: main window" 'win=$(xdotool search --name "^Torvik PCL841" 2>/dev/null | head -1); [ -n "$win" ] && dump' 30
    check "$target: status line says so" "dump && grep -q 'Can\`t write the log file torvik.log: $reason\.\.\.\"\$' \"\$work/dump.txt\""
    kill "$pid"; wait "$pid"
    check "$target: once on standard error" \
      "[ \"\$(grep -c '^Can\`t write the log file torvik.log: $reason\$' \"$saved/stdout.txt\")\" = 1 ]" 1
    cd / && rm -rf "$saved"
  done
}

choose() {  # choose TITLE NAME: types NAME into the chooser's name field and presses Enter
  local x y w h
  chooser="$1"  # read by the conditions, which check evaluates
  check "$chooser shown" 'dump && grep -q "^window \"$chooser\" shown" "$work/dump.txt"'
  cwin=$(xdotool search --name "^$chooser\$" | head -1)
  read -r _ _ _ x y w h _ <<< "$(in_window "$chooser" " kind 6 ")"
  import -window "$cwin" "$out/${chooser// /_}.png"
  xdotool mousemove --window "$cwin" $((x + w / 2)) $((y + h / 2)) click 1
  xdotool key --delay 20 ctrl+a type --delay 20 "$2"
  xdotool key Return
  check "$chooser answered" '! xdotool search --name "^$chooser\$" > /dev/null'
}

case_open_save() {
  start || return
  ctl="$(dirname "$bin")/torvikctl"
  mkdir -p "$work/scripts" && cp "$fixtures/script_sample.s" "$work/scripts/sample.s"
  dump; click "Open\.\.\."
  choose "Open script file" "scripts/sample.s"
  # Saved before the sender window opens: that window covers the main window's buttons.
  dump; click "Save As\.\.\."
  choose "Save script file" "copy"
  check "saved in the opened script's folder" '[ -s "$work/scripts/copy.s" ]'
  check "the copy reads back as the original" \
    '[ "$("$ctl" script fmt "$work/scripts/copy.s" 2>/dev/null)" = "$("$ctl" script fmt "$work/scripts/sample.s" 2>/dev/null)" ]'
  # The bytes the Windows build must write too (tests/win32/wine_gui_e2e.sh).
  check "the copy has the saved script's bytes" 'cmp -s "$work/scripts/copy.s" "$fixtures/script_sample_saved.s"' 1
  click "Send   Ctrl\\+W"
  check "the sender list shows the opened lines" '[ "$(sender_row1)" = "00:00:00:100 12 11 22 " ]'
  # With the sender window up, a script opened next shows there at once (it sets no begin delay:
  # the last one stays).
  cp "$fixtures/script_loop.s" "$work/scripts/loop.s"
  xdotool windowraise "$win"
  dump; click "Open\.\.\."
  choose "Open script file" "loop"
  check "the shown sender window follows" '[ "$(sender_row1)" = "00:00:00:100 10 AA 00 " ]'
  stop
}

# ---- Identifiers window ---------------------------------------------------------------------

ids_title="IDENTIFIERS"

ids_dump() {  # the probe lines of the identifiers window's widgets, from a fresh dump
  dump && awk -v t="window \"$ids_title\"" 'index($0, t) == 1 {on = 1; next} /^window /{on = 0} on' "$work/dump.txt"
}

ids_rows() {  # "ID RATE" of each shown row: the value fields, 16 to a row
  ids_dump | awk '/^  [0-9]+ kind 6 .* visible /{gsub(/"/, "", $NF); c[n++] = $NF}
                  END {for (i = 0; i + 15 < n; i += 16) print c[i], c[i + 3]}'
}

ids_cell() {  # ids_cell ROW CELL: "x y w h" of that cell in the window
  ids_dump | awk -v k=$(( $1 * 16 + $2 )) '/^  [0-9]+ kind 6 /{if (n++ == k) {print $4, $5, $6, $7; exit}}'
}

ids_click() {  # ids_click CAPTION-REGEX: a real click on a widget of the identifiers window
  local x y w h
  read -r _ _ _ x y w h _ <<< "$(ids_dump | grep -m1 -E "^  [0-9]+ kind .* \"$1\"\$")"
  [ -n "$h" ] && xdotool mousemove --window "$ids_win" $((x + w / 2)) $((y + h / 2)) click 1
}

ids_pixel() {  # ids_pixel ROW CELL: the colour in the middle of a cell, from a screenshot
  local x y w h
  read -r x y w h <<< "$(ids_cell "$1" "$2")"
  import -window "$ids_win" "$work/ids.png" 2>/dev/null &&
    convert "$work/ids.png" -format "%[pixel:p{$((x + 2)),$((y + h / 2))}]" info:
}

case_ids() {
  generator="rate=400;ids=0x100-0x103;data=counter;dlc=1" start || return
  dump; click "Receive"
  keys ctrl+i
  check "Ctrl+I shows the identifiers window" 'dump && grep -q "^window \"$ids_title\" shown" "$work/dump.txt"'
  ids_win=$(xdotool search --name "^$ids_title\$" | head -1)
  check "one row per identifier of the generator, in order" '[ "$(ids_rows | cut -d" " -f1 | tr "\n" " ")" = "100 101 102 103 " ]'
  check "each at 100 frames/s" '[ "$(ids_rows | awk '"'"'$2 >= 99 && $2 <= 101'"'"' | wc -l)" = 4 ]'
  # 400 one-byte frames a second at 250 kbit/s: 55 bits each before stuffing, 8.8 % and more.
  check "the status line shows the bus's frames/s and load" \
    'ids_dump | grep -qE "\"frames/s (39[0-9]|40[0-9])  load ([89]|10)\.[0-9]% peak [0-9.]+%  overruns [0-9]+  late [0-9]+  missing [0-9]+\.\.\.\"$"'
  # The counter byte changes with every frame: highlighted, unlike the identifier beside it.
  check "the changing byte is highlighted" 'hl=$(ids_pixel 0 8); b=$(ids_pixel 0 0); [ -n "$hl" ] && [ "$hl" != "$b" ]'
  cp "$work/ids.png" "$out/ids_window.png"
  # Each identifier sees the counter in steps of 4: after the notch no bit of it is new. (Rows
  # may turn late or missing meanwhile on a loaded machine: the highlight is what is compared.)
  ids_click "Notch"
  check "Notch: the byte's changes no longer show" 'p=$(ids_pixel 0 8); [ -n "$p" ] && [ "$p" != "$hl" ]'
  sleep 1.2
  check "and stay hidden" 'p=$(ids_pixel 0 8); [ -n "$p" ] && [ "$p" != "$hl" ]' 1
  before=$(ids_dump | awk '/^  [0-9]+ kind 6 /{if (n++ == 2) {gsub(/"/, "", $NF); print $NF; exit}}')
  ids_click "Clear"
  check "Clear: the counts start again" \
    'n=$(ids_dump | awk '"'"'/^  [0-9]+ kind 6 /{if (n++ == 2) {gsub(/"/, "", $NF); print $NF; exit}}'"'"'); [ -n "$n" ] && [ "$n" -lt "$before" ]'
  xdotool mousemove --window "$ids_win" 300 300 windowfocus --sync "$ids_win" 2>/dev/null
  xdotool key ctrl+i
  check "Ctrl+I in the window hides it" 'dump && grep -q "^window \"$ids_title\" hidden" "$work/dump.txt"'
  keys ctrl+i
  check "Ctrl+I in the main window shows it again" 'dump && grep -q "^window \"$ids_title\" shown" "$work/dump.txt"'
  keys ctrl+i
  check "and hides it" 'dump && grep -q "^window \"$ids_title\" hidden" "$work/dump.txt"'
  dump; click "IDS    Ctrl\+I"
  check "the main window's IDS button shows it" 'dump && grep -q "^window \"$ids_title\" shown" "$work/dump.txt"'
  dump; click "IDS    Ctrl\+I"
  check "and hides it" 'dump && grep -q "^window \"$ids_title\" hidden" "$work/dump.txt"'
  stop
}

# The newest message number of the receive view (row 16's number field).
newest_number() {
  dump && awk '/^  [0-9]+ kind 6 /{n++; if (n == 212) {gsub(/"/, "", $NF); print $NF; exit}}' "$work/dump.txt"
}

rec_colour_shown() {  # rec_colour_shown SHOT: the REC control's middle is drawn in its recording red
  local x y w h
  read -r _ _ _ x y w h _ <<< "$(widget "REC    Ctrl\\+R")"
  import -window "$win" "$out/$1.png"
  convert "$out/$1.png" -format '%[fx:int(255*p{'$((x + 3))','$((y + h / 2))'}.r)] %[fx:int(255*p{'$((x + 3))','$((y + h / 2))'}.g)]' info: |
    { read -r r g; [ "$r" -gt $((g + 60)) ]; }
}

case_record() {
  start || return
  # Ctrl+R, a name, frames while the receive view numbers them, Ctrl+R: the status line names
  # the count, and the file holds every frame the view numbered.
  keys ctrl+r
  choose "Record trace file" "bus.asc"
  check "the status line counts the frames written" 'dumped "Recording: 0 frames to .*/bus\.asc\.\.\."'
  check "REC shows its recording colour" 'dump && rec_colour_shown main_recording'
  dump; click "Receive"
  check "frames arrive" 'n=$(newest_number); [ "${n:-0}" -gt 40 ]'
  check "the count grows" 'dump && grep -qE "\"Recording: [1-9][0-9]* frames to .*/bus\.asc\.\.\.\"$" "$work/dump.txt"'
  click "Receive"
  check "receiving off" 'dumped "Receive" && widget "Receive" | grep -q " 0 \"Receive\"$"'
  numbered=$(newest_number)
  keys ctrl+r
  check "Recorded N frames to FILE..." 'dumped "Recorded $numbered frames to $work/bus\.asc\.\.\."'
  check "the file holds them" '[ "$(grep -c " Rx   d 8 A5 A5 A5 A5 A5 A5 A5 A5$" "$work/bus.asc")" = "$numbered" ]' 1
  check "the file ends its trigger block" '[ "$(tail -1 "$work/bus.asc")" = "End TriggerBlock" ]' 1
  check "REC back in its own colour" 'dump && ! rec_colour_shown main_recorded'
  # Closing the program ends a running recording cleanly.
  keys ctrl+r
  choose "Record trace file" "end.log"
  dump; click "Receive"
  check "frames recorded" '[ -s "$work/end.log" ]'
  keys alt+x
  check "Alt+X ends the program" '! kill -0 $pid 2>/dev/null'
  check "the trace is complete" '[ "$(tail -c 1 "$work/end.log" | od -An -c | tr -d " ")" = "\\n" ] &&
    grep -q "^trace .*end.log: [0-9]* frames written at the end$" "$work/torvik.log"' 1
  cd / && rm -rf "$work"
}

cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(start receive port reinit log sender exit second open_save close_refused signals
                                  display_lost no_display log_unwritable record ids)
for case in "${cases[@]}"; do "case_$case"; done
[ $failures -eq 0 ]
