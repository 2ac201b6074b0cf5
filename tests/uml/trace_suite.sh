#!/bin/bash
# Traces on a real Linux CAN stack, run inside User-Mode Linux by scripts/uml-run with vcan0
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
readonly kWaitSeconds=60
readonly kFrames=(123#1122 7FF#R 001#R3 010# 555#0102030405060708)

work=$(mktemp -d /dev/shm/trace_suite.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

sed 's/"can0"/"vcan0"/' "$source_dir/data/registry_socketcan.reg" >"$work/registry.reg"
export TORVIK_REGISTRY=$work/registry.reg
cd "$work" || exit 1

# wait_for DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local what=$1 deadline=$((SECONDS + kWaitSeconds))
  shift
  until "$@"; do
    if [ $SECONDS -ge $deadline ]; then
      fail "timed out waiting for $what"
      return 1
    fi
    sleep 0.02
  done
}
# Sockets receiving on an interface: one line each in the kernel's receive lists.
receivers_on() { cat /proc/net/can/rcvlist_* 2>/dev/null | grep -c "^ *$1 "; }
more_receivers() { [ "$(receivers_on "$1")" -gt "$2" ]; }
lines_at_least() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
frames_of() { awk '{ print $3 }' "$1"; }

# candump_on IFACE FILE: candump -L on IFACE into FILE, back once its socket receives.
candump_on() {
  local before
  before=$(receivers_on "$1")
  stdbuf -oL candump -L "$1" >"$2" &
  cd_pid=$!
  pids+=("$cd_pid")
  wait_for "candump on $1" more_receivers "$1" "$before"
}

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

echo "== $failures failure(s)"
[ "$failures" -eq 0 ]
