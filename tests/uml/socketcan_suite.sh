#!/bin/bash
# The SocketCAN tests on a real Linux CAN stack, run in the guest that scripts/uml-run boots
# with vcan0 and vcan1 up (one boot for all of them: a boot costs seconds).
#
#   socketcan_suite.sh ADS841_TESTS TORVIKCTL SOURCE_DIR [FLOOD_SECONDS]
#
#   1. The card library's SocketCAN tests (every one must run, none may skip), on interfaces
#      that carry FD frames: frames of every kind and error frames received and sent
#   2. can-utils as peers: cansend and cangen received by torvikctl dump, compared frame by
#      frame with candump -L; torvikctl dump's output through log2asc unchanged
#   3. torvikctl send seen by candump -L
#   4. Floods from cangen -g 0 for FLOOD_SECONDS (default 10) each, received by candump and
#      torvikctl dump side by side, alone and with the guest's processors kept busy: torvikctl
#      dump loses nothing and prints every frame candump has, in order, as candump prints it;
#      then a flood of every kind mixed (cangen -m); prints the counts
#   5. The bus load of cangen's frames at a fixed rate: torvikctl ids agrees with canbusload -e
#      within 1 point; prints both
#   6. 29-bit and FD frames on vcan0: torvikctl dump counts them by kind
#   7. an error frame reporting error-passive at TEC 128 gives torvikctl dump's bus line
#
# Devices: data/registry_socketcan.reg with can0 turned into vcan0 (card port 1 receives, card
# port 2 sends). Exits 0 when every part passed.
set -uo pipefail

ads841_tests=$(realpath "$1")
torvikctl=$(realpath "$2")
source_dir=$(realpath "$3")
flood_seconds=${4:-10}

readonly kSentinel=7FF#454E44
# shellcheck source=tests/uml/guest_lib.sh
source "$source_dir/tests/uml/guest_lib.sh"
guest_setup socketcan_suite "$source_dir"

# The frame column of a can-utils log, standard (11-bit) frames only.
standard_frames() { awk '$3 ~ /^[0-9A-F][0-9A-F][0-9A-F]#/ { print $3 }' "$1"; }

# start_receivers NAME: candump -L and torvikctl dump on card port 1, into NAME.cd and NAME.td.
start_receivers() {
  candump_on vcan0 "$1.cd" -d -r 16777216
  count_receivers vcan0
  local before=$receivers
  "$torvikctl" dump --port 1 >"$1.td" 2>"$1.td.err" &
  td_pid=$!
  pids+=("$td_pid")
  wait_for "torvikctl dump on vcan0" receivers_at_least vcan0 $((before + 1))
}

last_frame_is() { [[ "$(tail -n 1 "$1")" == *" $2" ]]; }

# stop_receivers NAME: once both have the sentinel frame, ends them.
stop_receivers() {
  wait_for "the sentinel in $1.cd" last_frame_is "$1.cd" "$kSentinel"
  wait_for "the sentinel in $1.td" last_frame_is "$1.td" "$kSentinel"
  kill -INT "$cd_pid" "$td_pid"
  wait "$cd_pid"
  wait "$td_pid" || fail "torvikctl dump exited with $?: $(cat "$1.td.err")"
}

# ---- 1. The card library's SocketCAN tests -------------------------------------------------

# Both interfaces carry FD frames (MTU 72) for the tests of every kind of frame.
for interface in vcan0 vcan1; do
  ip link set "$interface" down && ip link set "$interface" mtu 72 && ip link set "$interface" up ||
    fail "$interface does not take FD frames (mtu 72)"
done

echo "== card library on vcan0 and vcan1"
"$ads841_tests" --gtest_filter='SocketCan*' >gtest.out 2>&1
rc=$?
cat gtest.out
[ $rc -eq 0 ] || fail "ads841_tests exited with $rc"
grep -q '^\[  SKIPPED \]' gtest.out && fail "SocketCAN tests skipped inside the guest"
grep -q '^\[  PASSED  \] [1-9]' gtest.out || fail "no SocketCAN test ran"

# ---- 2. cansend and cangen received by torvikctl dump ---------------------------------------

echo "== cansend and cangen against torvikctl dump"
start_receivers peers
for frame in 123#DEADBEEF 000# 7FF#0102030405060708 456#R 456#R3 12345678#11; do
  cansend vcan0 "$frame"
done
cangen vcan0 -n 300 -g 1
cangen vcan0 -n 100 -g 1 -R
cangen vcan0 -n 100 -g 1 -e
cansend vcan0 "$kSentinel"
stop_receivers peers
# Every frame, 29-bit ones too, in order: the same line but for the time and the interface.
awk '{ print $3 }' peers.cd >peers.cd.frames
awk '{ print $3 }' peers.td >peers.td.frames
awk '{ print $2 }' peers.td | sort -u >peers.td.names
if ! cmp -s peers.cd.frames peers.td.frames; then
  fail "torvikctl dump differs from candump -L (every frame, in order):"
  diff peers.cd.frames peers.td.frames | head -n 20
fi
[ "$(cat peers.td.names)" = port1 ] || fail "interface column of torvikctl dump: $(cat peers.td.names)"
grep -q '^received [0-9]* lost 0 ' peers.td.err || fail "torvikctl dump's counts: $(cat peers.td.err)"
echo "candump -L $(wc -l <peers.cd) frames, torvikctl dump $(wc -l <peers.td)"

# The same frames through log2asc, from both logs: everything after the time column agrees.
log2asc -I peers.td port1 >peers.td.asc || fail "log2asc refused torvikctl dump's output"
log2asc -I peers.cd vcan0 >peers.cd.asc
asc_body() { awk '/ Rx /{ $1 = ""; print }' "$1"; }
[ "$(asc_body peers.td.asc | wc -l)" -eq "$(wc -l <peers.td)" ] ||
  fail "log2asc took $(asc_body peers.td.asc | wc -l) of $(wc -l <peers.td) frames"
cmp -s <(asc_body peers.td.asc) <(asc_body peers.cd.asc) ||
  fail "log2asc reads torvikctl dump and candump differently"

# ---- 3. torvikctl send seen by candump -L ---------------------------------------------------

echo "== torvikctl send against candump -L"
expected=(123#DEADBEEF 000# 7FF#0102030405060708 456#R 100#01 101#0203 100#01 101#0203
          2D2#R)
candump_on vcan0 send.cd
"$torvikctl" send "$source_dir/tests/uml/peer_send.s" --port 2 >send.out 2>&1 ||
  fail "torvikctl send: $(cat send.out)"
sent_all() { [ "$(wc -l <send.cd)" -ge ${#expected[@]} ]; }
wait_for "${#expected[@]} frames in candump" sent_all
kill -INT "$cd_pid"
wait "$cd_pid"
printf '%s\n' "${expected[@]}" >send.expected
if ! cmp -s send.expected <(awk '{ print $3 }' send.cd); then
  fail "candump -L saw other frames than the script sends:"
  diff send.expected <(awk '{ print $3 }' send.cd)
fi
grep -q "^sent ${#expected[@]} failed 0" send.out || fail "torvikctl send: $(cat send.out)"

# ---- 4. Floods ----------------------------------------------------------------------------

# flood NAME [CANGEN OPTION...]: cangen -g 0 (by default of identifier 100) for flood_seconds,
# received side by side by candump and torvikctl dump. torvikctl dump prints every frame candump
# has, in order, as candump prints it, and loses none (candump itself may fall behind and report
# drops: the sender and both receivers share the guest's processor); when candump dropped none,
# both printed the same frames.
flood() {
  local name=$1 options=("${@:2}")
  [ ${#options[@]} -gt 0 ] || options=(-I 100)
  start_receivers "$name"
  timeout "$flood_seconds" cangen -g 0 "${options[@]}" vcan0
  # The sentinel is repeated until both have it: a receive queue that is still full drops it.
  sentinel_seen() {
    last_frame_is "$name.cd" "$kSentinel" && last_frame_is "$name.td" "$kSentinel" && return 0
    cansend vcan0 "$kSentinel"
    return 1
  }
  wait_for "the sentinel after the flood" sentinel_seen
  stop_receivers "$name"
  local flooded dumped candump_drops received lost
  awk -v s="$kSentinel" '$1 ~ /^[(]/ && $3 != s { print $3 }' "$name.cd" >"$name.cd.frames"
  awk -v s="$kSentinel" '$1 ~ /^[(]/ && $3 != s { print $3 }' "$name.td" >"$name.td.frames"
  flooded=$(wc -l <"$name.cd.frames")
  dumped=$(wc -l <"$name.td.frames")
  candump_drops=$(grep -c DROPCOUNT "$name.cd")
  read -r received lost < <(sed -n 's/^received \([0-9]*\) lost \([0-9]*\) .*/\1 \2/p' "$name.td.err")
  echo "$name: cangen -g 0 ${options[*]} for $flood_seconds s: candump $flooded frames" \
       "($((flooded / flood_seconds)) frames/s, $candump_drops drop reports)," \
       "torvikctl dump $dumped, lost ${lost:-?}"
  [ "${lost:-}" = 0 ] || fail "$name: torvikctl dump lost ${lost:-an unknown number of} frames"
  [ "$dumped" -ge "$flooded" ] || fail "$name: torvikctl dump has $dumped frames, candump $flooded"
  [ "${received:-}" = "$(grep -c '^(' "$name.td")" ] ||
    fail "$name: torvikctl dump's received count ${received:-?} is not what it printed"
  # candump's frames are torvikctl dump's, in order, with at most some left out.
  awk 'NR == FNR { want[++n] = $0; next } i < n && $0 == want[i + 1] { ++i } END { exit i != n }' \
    "$name.cd.frames" "$name.td.frames" || fail "$name: torvikctl dump lacks frames candump has, or changed them"
  if [ "$candump_drops" -eq 0 ] && ! cmp -s "$name.cd.frames" "$name.td.frames"; then
    fail "$name: candump dropped nothing, and torvikctl dump printed other frames:"
    diff "$name.cd.frames" "$name.td.frames" | head -n 20
  fi
}

echo "== floods: cangen -g 0 for $flood_seconds s against candump and torvikctl dump"
flood flood
# The same with the guest's processors kept busy by as many endless loops.
busy=()
for ((i = 0; i < $(nproc); ++i)); do
  while :; do :; done &
  busy+=("$!")
done
pids+=("${busy[@]}")
flood flood-busy
kill "${busy[@]}"
# Every kind mixed: 29-bit, remote, FD with BRS and ESI.
flood flood-mixed -m

# ---- 5. Bus load against canbusload -e ---------------------------------------------------

# cangen sends a frame of random identifier, length and data every kLoadGapMs for kLoadSeconds;
# torvikctl ids (a block a second) and canbusload -e (its exact stuffed-bit count, a line a
# second) watch vcan0 at the bit rate the card port has. Their seconds do not line up and the
# guest's rate is not steady, so what is compared is the sum of their per-second loads over the
# whole run, as the mean load of cangen's kLoadSeconds: within 1 point.
readonly kLoadSeconds=8 kLoadGapMs=2

echo "== bus load: torvikctl ids against canbusload -e"
count_receivers vcan0
before=$receivers
"$torvikctl" ids --port 1 --interval 1 >ids.out 2>ids.err &
ids_pid=$!
pids+=("$ids_pid")
wait_for "torvikctl ids on vcan0" receivers_at_least vcan0 $((before + 1))
wait_for "torvikctl ids' first block" grep -q '^load ' ids.out
bit_rate=$(sed -n 's/^load .* at \([0-9]*\) bit\/s$/\1/p' ids.out | head -n 1)
stdbuf -oL canbusload -e "vcan0@${bit_rate:-0}" >busload.out 2>busload.err &
bl_pid=$!
pids+=("$bl_pid")
wait_for "canbusload on vcan0" receivers_at_least vcan0 $((before + 2))
wait_for "canbusload's first line" grep -q '^ *vcan0@' busload.out
timeout "$kLoadSeconds" cangen vcan0 -g "$kLoadGapMs"
# Both report the last frames within their next two seconds.
sleep 2.5
kill -INT "$ids_pid" "$bl_pid"
wait "$ids_pid" || fail "torvikctl ids exited with $?: $(cat ids.err)"
wait "$bl_pid"
ids_load=$(awk -v s="$kLoadSeconds" '/^load / { sum += substr($2, 1, length($2) - 1) } END { printf "%.2f", sum / s }' ids.out)
bl_load=$(awk -v s="$kLoadSeconds" -v b="${bit_rate:-1}" '/^ *vcan0@/ { sum += $3 } END { printf "%.2f", sum * 100 / b / s }' busload.out)
echo "cangen -g $kLoadGapMs for $kLoadSeconds s at ${bit_rate:-?} bit/s: mean load" \
     "torvikctl ids $ids_load%, canbusload -e $bl_load%"
if [ -z "$bit_rate" ]; then
  fail "no bit rate from torvikctl ids: $(cat ids.out ids.err)"
elif ! awk -v a="$ids_load" -v b="$bl_load" 'BEGIN { d = a - b; exit !(a >= 1 && (d < 0 ? -d : d) <= 1) }'; then
  fail "the loads differ by more than 1 point (or there was none)"
  cat ids.out busload.out
fi

# ---- 6. Frames the card cannot carry --------------------------------------------------------

echo "== every kind of frame: cansend into candump -L and torvikctl dump"
start_receivers kinds
for frame in 12345678#11 1ABCDEF0#R 00000005#R3 100#01 123##1112233 0001234A##3 7FF##0 \
  00000042##2AABB 456#R 001#1122334455667788; do
  cansend vcan0 "$frame" || fail "cansend vcan0 $frame"
done
cansend vcan0 "$kSentinel"
stop_receivers kinds
cat kinds.td.err
grep -q 'skipped' kinds.td.err && fail "torvikctl dump skipped frames: $(cat kinds.td.err)"
grep -q ' numbered 11$' kinds.td.err || fail "torvikctl dump's numbering: $(cat kinds.td.err)"
# The same line but for the time and the interface name.
[ "$(awk '{ print $3 }' kinds.td)" = "$(awk '{ print $3 }' kinds.cd)" ] ||
  fail "torvikctl dump and candump -L differ: $(paste -d '|' kinds.td kinds.cd)"

# ---- 7. The controller's state from an error frame ---------------------------------------

# An error frame as SocketCAN reports a controller gone error-passive: controller class with its
# counters (CAN_ERR_CRTL | CAN_ERR_CNT), "tx error-passive" in byte 1, TEC 128 and REC 5 in
# bytes 6 and 7. A raw socket sends it on vcan, and the kernel hands it to every socket with an
# error filter: torvikctl dump prints it as candump -L does and ends with the bus line.
readonly kPassiveFrame=20000204#0020000000008005
echo "== an error frame with error-passive at TEC 128: torvikctl dump's bus line"
candump_on vcan0,0:0,#FFFFFFFF passive.cd
count_receivers vcan0
before=$receivers
"$torvikctl" dump --port 1 --count 2 >passive.td 2>passive.td.err &
td_pid=$!
pids+=("$td_pid")
wait_for "torvikctl dump on vcan0" receivers_at_least vcan0 $((before + 1))
cansend vcan0 "$kPassiveFrame" || fail "cansend vcan0 $kPassiveFrame"
cansend vcan0 "$kSentinel"
wait "$td_pid" || fail "torvikctl dump exited with $?: $(cat passive.td.err)"
wait_for "the sentinel in passive.cd" last_frame_is passive.cd "$kSentinel"
kill -INT "$cd_pid"
wait "$cd_pid"
cat passive.td.err
grep -qx 'bus error-passive tec 128 rec 5 error-frames 1' passive.td.err ||
  fail "no bus line of error-passive at TEC 128: $(cat passive.td.err)"
[ "$(awk '{ print $3 }' passive.td)" = "$(awk '{ print $3 }' passive.cd)" ] ||
  fail "torvikctl dump and candump -L differ: $(paste -d '|' passive.td passive.cd)"

finish
