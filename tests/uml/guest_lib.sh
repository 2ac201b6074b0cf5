# What the suites that scripts/uml-run runs in the guest share; sourced, not run:
#
#   guest_setup NAME SOURCE_DIR   a work folder /dev/shm/NAME.XXXXXX, removed at the end with
#                                 every process in pids; the devices of
#                                 data/registry_socketcan.reg with can0 turned into vcan0 (card
#                                 ports 1 and 2) in TORVIK_REGISTRY; goes into the work folder
#   fail TEXT                     reports a failure and counts it in failures
#   finish                        the failure count; exits 0 when there was none
#   wait_for DESCRIPTION CMD...   polls CMD until it succeeds (a failure after kWaitSeconds)
#   count_receivers IFACE         receivers := the raw sockets with a filter on IFACE
#   receivers_at_least IFACE N
#   candump_on IFACE FILE [OPT...]  candump -L OPT... on IFACE into FILE (cd_pid), back once
#                                 its socket receives; IFACE may carry candump's filters
#                                 (vcan0,0:0,#FFFFFFFF: every frame and every error class)
#
# Starting a process costs a good part of a second in the guest: the waits use shell built-ins
# where they can, and give a condition kWaitSeconds to come true.

readonly kWaitSeconds=60

pids=()
failures=0

guest_setup() {
  work=$(mktemp -d "/dev/shm/$1.XXXXXX") || exit 1
  trap guest_cleanup EXIT
  sed 's/"can0"/"vcan0"/' "$2/data/registry_socketcan.reg" >"$work/registry.reg"
  export TORVIK_REGISTRY=$work/registry.reg
  cd "$work" || exit 1
}

guest_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  echo "== $failures failure(s)"
  [ "$failures" -eq 0 ]
  exit
}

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

count_receivers() {
  local device rest list
  receivers=0
  for list in /proc/net/can/rcvlist_*; do
    while read -r device rest; do
      [[ $device == "$1" && $rest == *" raw" ]] && receivers=$((receivers + 1))
    done <"$list"
  done
}

receivers_at_least() {
  count_receivers "$1"
  [ "$receivers" -ge "$2" ]
}

candump_on() {
  local iface=$1 device=${1%%,*} file=$2 before
  shift 2
  count_receivers "$device"
  before=$receivers
  stdbuf -oL candump "$@" -L "$iface" >"$file" 2>"$file.err" &
  cd_pid=$!
  pids+=("$cd_pid")
  wait_for "candump on $device" receivers_at_least "$device" $((before + 1))
}
