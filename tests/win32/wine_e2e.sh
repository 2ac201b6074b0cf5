#!/usr/bin/env bash
# wine_e2e.sh BIN ROOT: the Windows programs end to end under Wine (the prefix and display of
# scripts/wine-env, already up): torvikctl.exe devices lists the devices of the Windows
# registry after data/registry.reg is imported with regedit, and frames sent by
# torvikctl.exe send in one process reach torvikctl.exe dump in another, which writes them into
# a trace file byte for byte as on Linux.
set -euo pipefail
bin=$1
root=$2
source "$root/scripts/wine-env"
wine_up
work=$(mktemp -d /tmp/torvik-wine-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TORVIK_CARD_DIR="torvik-card-e2e-$$"
cd "$bin"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The registry as a Windows user sets it up.
wine regedit /S "$(winepath -w "$root/data/registry.reg")"
devices=$(timeout 60 wine torvikctl.exe devices 2>&1 | tr -d '\r')
expected='device 0 port 1 host 7 SYSTEM\CurrentControlSet\Services\ADSDAQ\Device000:PCL-841 port 1
device 1 port 2 host 7 SYSTEM\CurrentControlSet\Services\ADSDAQ\Device001:PCL-841 port 2'
[ "$devices" = "$expected" ] || fail "devices gave: $devices"

# One process listens on port 1; another sends the sample list on port 2 of the same bus.
cp "$root/tests/fixtures/script_sample.s" "$work/sample.s"
timeout 60 wine torvikctl.exe dump --port 1 --count 4 --seconds 30 --output "$(winepath -w "$work/trace.log")" \
  >"$work/dump.out" 2>"$work/dump.err" &
dump=$!
# The listener's port is open once its bus exists; until then a send is not acknowledged.
for _ in $(seq 1 100); do
  out=$(timeout 60 wine torvikctl.exe send "$(winepath -w "$work/sample.s")" --port 2 2>&1 | tr -d '\r') || true
  [ "$out" = "sent 4 failed 0" ] && break
  sleep 0.2
done
[ "$out" = "sent 4 failed 0" ] || fail "send gave: $out"
wait $dump || fail "dump ended with $?: $(cat "$work/dump.err")"
# The trace file has the same bytes as on Linux: candump's lines, each ending in LF.
! grep -q $'\r' "$work/trace.log" || fail "the trace file has CR LF line ends"
frames=$(sed 's/^([0-9.]*) //' "$work/trace.log")
[ "$frames" = 'port1 093#1122
port1 0D5#
port1 0D5#
port1 0D5#' ] || fail "dump gave: $frames"
grep -q 'received 4 lost 0' "$work/dump.err" || fail "dump summary: $(cat "$work/dump.err")"
echo "wine e2e: devices, send and dump across processes"
