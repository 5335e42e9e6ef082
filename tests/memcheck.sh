#!/bin/sh
# A complete run under valgrind's memcheck: no errors, nothing definitely lost.
# Usage: memcheck.sh PROGRAM WORK_DIRECTORY
command -v valgrind >/dev/null || { echo "skipped: valgrind is not installed"; exit 77; }
rm -rf "$2" && mkdir -p "$2" && cd "$2" || exit 1
THERMAL_SIM=fps=0 valgrind --quiet --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite "$1" >stdout.txt
status=$?
cat stdout.txt
[ "$status" -eq 0 ] && tail -n 1 stdout.txt | grep -qx done && [ -s official_tempraw.bin ]
