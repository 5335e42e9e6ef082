#!/usr/bin/env bash
# The whole test suite: Linux (plain, AddressSanitizer + UBSan, ThreadSanitizer)
# and Windows (mingw-w64 build, run under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh all

failed=()
for preset in linux linux-asan linux-tsan windows; do
  echo "=== $preset"
  # Warnings are errors here, where the compiler is the one we know.
  if cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null && cmake --build --preset "$preset" &&
    ctest --preset "$preset"; then
    :
  else
    failed+=("$preset")
  fi
  # ctest counts a skipped test but does not say why: show the reasons.
  log="build/$preset/Testing/Temporary/LastTest.log"
  [ -f "$log" ] && grep -A1 ": Skipped$" "$log" | grep -v -e '^--$' -e ': Skipped$' |
    sed "s/^/skipped on $preset: /" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "all presets passed"
