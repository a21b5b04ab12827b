#!/usr/bin/env bash
# build.sh's modes do not leak into each other: after `SANITIZE=1 ./build.sh test`, `./build.sh main`
# configures, builds and runs from a plain build; and a folder configured by another preset and then
# by the default one is configured as the default one alone would configure it.
# cmake configures for real (a first configure holds only the generator, so it is quick); the builds,
# ctest, the package check and the exported program are stand-ins that record where they ran
# (stubs.sh).
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
option() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
sanitized() { grep -q -- -fsanitize "$1/compile_commands.json"; }

# The sanitized build builds the parsers from the source of the installed versions, below its folder.
from_source() {
  for library in SIMDJSON:libsimdjson-dev PUGIXML:libpugixml-dev UTF8PROC:libutf8proc-dev; do
    [[ $(option "$1" "MEPB_${library%%:*}_SOURCE") == "$1/sources/${library#*:}/${library#*:}-source-1.0" ]] ||
      return 1
  done
}
run SANITIZE=1 ./build.sh test
tested=$(cat "$work/tested")
[[ $(option "$tested" MEPB_SANITIZE) == ON ]] && sanitized "$tested" ||
  fail "SANITIZE=1 ./build.sh test tested $tested, not a sanitized build"
from_source "$tested" || fail "SANITIZE=1 ./build.sh test built the parsers of $(grep '_SOURCE:' "$tested/CMakeCache.txt")"
grep -q -x -- '-W -f=${Status} dpkg-dev' "$work/checked" || fail "SANITIZE=1 ./build.sh test installed no dpkg-dev"
# The sources are fetched once: a second run takes those it has.
fetched=$(grep -c '^source ' "$work/apt-got")
run SANITIZE=1 ./build.sh test
[[ $(grep -c '^source ' "$work/apt-got") == "$fetched" ]] ||
  fail "a second SANITIZE=1 ./build.sh test fetched the sources again: $(cat "$work/apt-got")"
rm "$work/checked"
run ./build.sh main
! grep -q dpkg-dev "$work/checked" || fail "./build.sh main installs dpkg-dev, which only the sanitized builds need"
exe=$(cat "$work/ran")
main_dir=${exe%/bin/outfeed}
[[ $main_dir == "$work/b" ]] || fail "with BUILD_DIR=$work/b the main job ran $exe"
[[ $(option "$main_dir" MEPB_SANITIZE) == OFF ]] && ! sanitized "$main_dir" ||
  fail "after SANITIZE=1 ./build.sh test, ./build.sh main built and ran a sanitized configuration"
[[ -z $(option "$main_dir" MEPB_SIMDJSON_SOURCE) ]] || fail "./build.sh main built the JSON parser from source"

# The default preset resets what the others set (but the fuzz preset's compiler, which cannot change
# in a configured folder: build.sh gives that mode a folder of its own).
cmake_options() { grep -E '^(MEPB_|CMAKE_BUILD_TYPE)' "$1/CMakeCache.txt"; }
"$cmake_bin" --preset default -B "$work/fresh" > /dev/null
for other in sanitized tsan; do
  "$cmake_bin" --preset "$other" -B "$work/$other" > /dev/null
  "$cmake_bin" --preset default -B "$work/$other" > /dev/null
  diff <(cmake_options "$work/fresh") <(cmake_options "$work/$other") >&2 ||
    fail "the default preset after the $other preset left the options above"
  ! sanitized "$work/$other" || fail "the default preset after the $other preset compiles with a sanitizer"
done
rm -rf "$work"
