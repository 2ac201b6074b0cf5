# tests/probe_lines.sh: sourced by the end-to-end scripts of the monitor (Linux and Wine). Reads
# the widget-tree probe's answer in "$work/dump.txt"; the caller defines dump, which asks anew.

in_window() {  # in_window TITLE AWK-REGEX: the first probe line of that window's widgets matching
  awk -v t="window \"$1\"" -v re="$2" \
    'index($0, t) == 1 { on = 1; next } /^window / { on = 0 } on && $0 ~ re { print; exit }' "$work/dump.txt"
}

# The sender window's begin delay, then its first row's ID8 and first two data bytes (its value
# fields 2, 6, 10 and 11: port, begin delay, then the row's line, cycles, delay, ID8 ...).
sender_row1() {
  dump && awk 'index($0, "window \"SENDER\"") == 1 { on = 1; next } /^window / { on = 0 }
    on && / kind 6 / { n++; gsub(/"/, "", $NF); if (n == 2 || n == 6 || n == 10 || n == 11) printf "%s ", $NF }' \
    "$work/dump.txt"
}
