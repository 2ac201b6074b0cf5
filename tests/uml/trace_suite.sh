#!/bin/bash
# Traces on a real Linux CAN stack, run in the guest that scripts/uml-run boots with vcan0
# and vcan1 up:
#
#   trace_suite.sh TORVIKCTL SOURCE_DIR
#
#   1. torvikctl dump --output records frames that cansend puts on vcan0 into a .log that names
#      its interface vcan0; canplayer replays that file onto vcan1 (vcan1=vcan0), and candump -L
#      there shows the same frames in the same order
#   2. torvikctl replay sends the same file on vcan0, and candump -L shows the same frames again
#   3. torvikctl replay of a trace of every kind (tests/fixtures/other_logger_kinds.log), of
#      its copy that python-can writes as .asc, and of an .asc with every kind of line another
#      logger writes (tests/fixtures/other_logger_kinds.asc) puts on vcan0 what python-can reads
#      from it (error frames are counted as skipped), as candump -L shows it
#   4. on a classic interface (vcan1 with the MTU of classic frames) the FD frames are counted
#      as skipped and the others are sent
#   5. frames of every kind from cansend, error frames among them, recorded by torvikctl dump
#      --output as .asc: python-can reads them from it frame for frame as candump -L heard them
#
# Devices: data/registry_socketcan.reg with can0 turned into vcan0 (card ports 1 and 2).
# Exits 0 when every part passed.
set -uo pipefail

torvikctl=$(realpath "$1")
source_dir=$(realpath "$2")
readonly kFrames=(123#1122 7FF#R 001#R3 010# 555#0102030405060708)
# shellcheck source=tests/uml/guest_lib.sh
source "$source_dir/tests/uml/guest_lib.sh"
guest_setup trace_suite "$source_dir"

lines_at_least() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
frames_of() { awk '{ print $3 }' "$1"; }

printf '%s\n' "${kFrames[@]}" >expected

# ---- 1. A recorded trace replayed by canplayer ---------------------------------------------

echo "== torvikctl dump --output, then canplayer"
"$torvikctl" dump --port 1 --count ${#kFrames[@]} --seconds 50 --interface vcan0 --output trace.log \
  2>dump.err &
dump_pid=$!
pids+=("$dump_pid")
wait_for "torvikctl dump's port" grep -q 'CANInit() OK' torvikctl.log
for frame in "${kFrames[@]}"; do cansend vcan0 "$frame"; done
wait "$dump_pid" || fail "torvikctl dump exited with $?: $(cat dump.err)"
cmp -s expected <(frames_of trace.log) || fail "the trace holds other frames: $(cat trace.log)"
[ "$(awk '{ print $2 }' trace.log | sort -u)" = vcan0 ] || fail "interface column: $(cat trace.log)"

candump_on vcan1 played.log
canplayer -I trace.log vcan1=vcan0 || fail "canplayer refused the trace"
wait_for "${#kFrames[@]} frames on vcan1" lines_at_least played.log ${#kFrames[@]}
kill -INT "$cd_pid"
wait "$cd_pid"
if ! cmp -s expected <(frames_of played.log); then
  fail "candump -L on vcan1 saw other frames than the trace holds:"
  diff expected <(frames_of played.log)
fi

# ---- 2. The same trace sent by torvikctl replay --------------------------------------------

echo "== torvikctl replay"
candump_on vcan0 replayed.log
"$torvikctl" replay trace.log --port 2 >replay.out 2>&1 || fail "torvikctl replay: $(cat replay.out)"
grep -q "^sent ${#kFrames[@]} failed 0" replay.out || fail "torvikctl replay: $(cat replay.out)"
wait_for "${#kFrames[@]} frames on vcan0" lines_at_least replayed.log ${#kFrames[@]}
kill -INT "$cd_pid"
wait "$cd_pid"
if ! cmp -s expected <(frames_of replayed.log); then
  fail "candump -L on vcan0 saw other frames than the trace holds:"
  diff expected <(frames_of replayed.log)
fi

# ---- 3. Every kind of frame, from .log and from python-can's .asc ------------------------

# candump -L's frame column, the FD flag digit without the FD bit (4) that newer kernels set.
fd_flags_masked() {
  awk -F'##' 'NF == 2 { printf "%s##%X%s\n", $1, (index("0123456789ABCDEF", substr($2, 1, 1)) - 1) % 4, substr($2, 2)
                         next } { print }'
}

kinds=$source_dir/tests/fixtures/other_logger_kinds.log
/usr/bin/python3 "$source_dir/tests/tools/trace_read.py" "$kinds" kinds.asc >/dev/null ||
  fail "python-can could not copy $kinds"
# Our own .asc of every kind of line another logger writes: status and statistics lines, a
# transport protocol line, Tx lines, FD error frames with their details.
logger_asc=$source_dir/tests/fixtures/other_logger_kinds.asc
# replay_kinds TRACE [CHANNEL]: torvikctl replay of the trace (of that channel) on vcan0 puts on
# the bus what python-can reads from it, but the error frames, which it counts as skipped.
replay_kinds() {
  local trace=$1 channel=("${@:2}") sent errors
  echo "== torvikctl replay of every kind: $(basename "$trace") ${channel[*]}"
  /usr/bin/python3 "$source_dir/tests/uml/candump_frames.py" "$trace" "${channel[@]}" >kinds_read ||
    fail "python-can could not read $trace"
  grep -v '^ERROR$' kinds_read >kinds_expected
  sent=$(wc -l <kinds_expected)
  errors=$(grep -c '^ERROR$' kinds_read)
  candump_on vcan0 kinds_heard.log
  "$torvikctl" replay "$trace" --port 2 ${channel[@]/#/--channel } >kinds.out 2>&1 ||
    fail "torvikctl replay: $(cat kinds.out)"
  grep -q "^sent $sent failed 0" kinds.out || fail "torvikctl replay $trace: $(cat kinds.out)"
  if [ "$errors" -gt 0 ]; then
    grep -q "skipped 0 extended, $errors error and 0 FD frames" kinds.out ||
      fail "not $errors skipped error frames: $(cat kinds.out)"
  elif grep -q skipped kinds.out; then
    fail "torvikctl replay skipped frames: $(cat kinds.out)"
  fi
  wait_for "$sent frames on vcan0" lines_at_least kinds_heard.log "$sent"
  kill -INT "$cd_pid"
  wait "$cd_pid"
  if ! cmp -s kinds_expected <(frames_of kinds_heard.log | fd_flags_masked); then
    fail "candump -L on vcan0 saw other frames than python-can reads from $trace ${channel[*]}:"
    diff kinds_expected <(frames_of kinds_heard.log | fd_flags_masked)
  fi
}
replay_kinds "$kinds"
replay_kinds kinds.asc
for channel in 1 2 3 4; do replay_kinds "$logger_asc" $channel; done
# The classic interface below takes the .log's frames.
/usr/bin/python3 "$source_dir/tests/uml/candump_frames.py" "$kinds" | grep -v '^ERROR$' >kinds_expected
sent=$(wc -l <kinds_expected)

# ---- 4. FD frames on a classic interface ----------------------------------------------------

echo "== torvikctl replay of every kind onto a classic interface"
ip link set vcan1 down && ip link set vcan1 mtu 16 && ip link set vcan1 up || fail "vcan1 stays an FD interface"
fd=$(grep -c '##' kinds_expected)
sed 's/"vcan0"/"vcan1"/' "$TORVIK_REGISTRY" >classic.reg
candump_on vcan1 classic_heard.log
TORVIK_REGISTRY=$PWD/classic.reg "$torvikctl" replay "$kinds" --port 2 >classic.out 2>&1
grep -q "^sent $((sent - fd)) failed 0" classic.out || fail "torvikctl replay on vcan1: $(cat classic.out)"
grep -q "skipped 0 extended, 1 error and $fd FD frames" classic.out || fail "FD frames not skipped: $(cat classic.out)"
wait_for "$((sent - fd)) frames on vcan1" lines_at_least classic_heard.log $((sent - fd))
kill -INT "$cd_pid"
wait "$cd_pid"
grep -v '##' kinds_expected >classic_expected
cmp -s classic_expected <(frames_of classic_heard.log) ||
  fail "candump -L on vcan1 saw other frames: $(diff classic_expected <(frames_of classic_heard.log))"

# ---- 5. Every kind recorded as .asc, read back by python-can ----------------------------

# cansend puts every kind of frame on vcan0, error frames too (a raw socket sends a frame with
# the error flag on vcan, and the kernel hands it to the sockets with an error filter); candump
# -L hears them with every error class, torvikctl dump --output records them as .asc. python-can
# reads the .asc frame for frame as candump heard the bus (an .asc error frame line holds no
# class bits: an error frame is compared as one).
readonly kAscFrames=(123#DEADBEEF 12345678#11 1ABCDEF0#R 00000005#R3 456#R 7FF#R8 000# 123##1112233
                     0001234A##3 7FF##0 00000042##2AABB 20000004#0010000000000000
                     001#1122334455667788 20000088#0000080000000000)
echo "== torvikctl dump --output of every kind as .asc, read by python-can"
candump_on vcan0,0:0,#FFFFFFFF asc_heard.log
count_receivers vcan0
before=$receivers
"$torvikctl" dump --port 1 --count ${#kAscFrames[@]} --seconds 50 --output kinds_dump.asc 2>asc_dump.err &
dump_pid=$!
pids+=("$dump_pid")
wait_for "torvikctl dump on vcan0" receivers_at_least vcan0 $((before + 1))
for frame in "${kAscFrames[@]}"; do cansend vcan0 "$frame" || fail "cansend vcan0 $frame"; done
wait "$dump_pid" || fail "torvikctl dump exited with $?: $(cat asc_dump.err)"
wait_for "${#kAscFrames[@]} frames in candump" lines_at_least asc_heard.log ${#kAscFrames[@]}
kill -INT "$cd_pid"
wait "$cd_pid"
# candump's frame column with an error frame (identifier 2000xxxx) as python-can reads one.
frames_of asc_heard.log | awk -F'#' 'length($1) == 8 && $1 >= "20000000" { print "ERROR"; next } { print }' |
  fd_flags_masked >asc_expected
/usr/bin/python3 "$source_dir/tests/uml/candump_frames.py" kinds_dump.asc >asc_read ||
  fail "python-can could not read torvikctl dump's .asc: $(cat kinds_dump.asc)"
if ! cmp -s asc_expected asc_read; then
  fail "python-can reads other frames from torvikctl dump's .asc than candump -L heard:"
  diff asc_expected asc_read
fi

finish
