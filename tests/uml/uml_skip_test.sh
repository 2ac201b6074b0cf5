#!/bin/bash
# The harness where no engine can start the guest: it must say SKIPPED (with each engine's
# reason) and exit 77 without running the command, and CTest must list the guest's tests as
# skipped, not passed.
#
#   uml_skip_test.sh UML_RUN TEST_BUILD_DIR (the build folder of tests/uml)
set -uo pipefail
uml_run=$1
test_build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
touch "$work/not-executable"

# name | TORVIK_UML | TORVIK_UML_MODULES | TORVIK_QEMU | TORVIK_QEMU_KERNEL: each case leaves
# both engines unable to start, one of them in the way named.
cases=(
  "no UML kernel|$work/none||$work/none|"
  "UML kernel not executable|$work/not-executable||$work/none|"
  "UML kernel ends before init|/bin/false||$work/none|"
  "no UML module tree|/bin/true|$work/none|$work/none|"
  "emulator ends before init|$work/none||/bin/false|"
  "no QEMU kernel|$work/none||/bin/true|$work/none"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name kernel modules qemu qemu_kernel <<<"$c"
  env TORVIK_UML="$kernel" ${modules:+TORVIK_UML_MODULES="$modules"} TORVIK_QEMU="$qemu" \
    ${qemu_kernel:+TORVIK_QEMU_KERNEL="$qemu_kernel"} TORVIK_GUEST_ENGINE=auto \
    "$uml_run" touch "$work/ran" >"$work/out" 2>"$work/err"
  rc=$?
  if [ $rc -ne 77 ] || [ "$(grep -c '^uml-run: SKIPPED: ' "$work/err")" -ne 2 ] ||
     [ -e "$work/ran" ]; then
    echo "FAIL: $name: exit $rc, ran: $([ -e "$work/ran" ] && echo yes || echo no)"
    cat "$work/err"
    failures=$((failures + 1))
  else
    echo "ok: $name: $(grep '^uml-run: SKIPPED: ' "$work/err" | tr '\n' ' ')"
  fi
  rm -f "$work/ran"
done

# The CTest entry of the guest's tests as the build registered it, with the kernel gone; run
# from a folder of its own so that it does not write into the running CTest's logs.
mkdir "$work/ctest"
cp "$test_build_dir/CTestTestfile.cmake" "$work/ctest/"
TORVIK_UML=$work/none TORVIK_QEMU=$work/none ctest --test-dir "$work/ctest" -R '^uml_socketcan$' >"$work/ctest.out" 2>&1
if ! grep -q 'uml_socketcan .*Skipped' "$work/ctest.out" ||
   ! grep -q '0 tests failed' "$work/ctest.out"; then
  echo "FAIL: CTest does not report uml_socketcan as skipped:"
  cat "$work/ctest.out"
  failures=$((failures + 1))
else
  echo "ok: CTest: $(grep 'uml_socketcan .*Skipped' "$work/ctest.out" | sed 's/  */ /g')"
fi
[ "$failures" -eq 0 ]
