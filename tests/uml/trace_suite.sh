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

finish
