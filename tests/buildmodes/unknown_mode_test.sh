#!/usr/bin/env bash
# A mode of build.sh that is none of its modes is refused with exit code 2 before anything is
# installed or built, told the nearest modes (letter case aside, a swap of two letters one edit),
# and then the usage; so is a time for the fuzz targets that is no whole number of seconds, and
# a time that is one, or none, is taken.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
usage="usage: ./build.sh main|test|build|tsan|fuzz [SECONDS]|bench [options]|help"
while IFS='|' read -r mode said; do
  code=0
  env PATH="$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh "$mode" 2> "$work/stderr" > /dev/null || code=$?
  ((code == 2)) || fail "./build.sh $mode ended with $code"
  [[ $(cat "$work/stderr") == "./build.sh: $said"$'\n'"$usage" ]] ||
    fail "./build.sh $mode said: $(cat "$work/stderr")"
  [[ ! -e $work/built && ! -e $work/b ]] || fail "./build.sh $mode built or configured"
done <<'CASES'
mian|unknown mode "mian": did you mean main?
MAIN|unknown mode "MAIN": did you mean main?
bulid|unknown mode "bulid": did you mean build?
tests|unknown mode "tests": did you mean test?
tst|unknown mode "tst": did you mean test?
fuz|unknown mode "fuz": did you mean fuzz?
hlep|unknown mode "hlep": did you mean help?
xyz|unknown mode "xyz"
CASES
# A time for the fuzz targets that is no whole number of seconds above 0, before anything too.
while IFS='|' read -r seconds said; do
  code=0
  env PATH="$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh fuzz "$seconds" 2> "$work/stderr" > /dev/null || code=$?
  ((code == 2)) || fail "./build.sh fuzz $seconds ended with $code"
  [[ $(cat "$work/stderr") == "./build.sh: $said"$'\n'"$usage" ]] ||
    fail "./build.sh fuzz $seconds said: $(cat "$work/stderr")"
  [[ ! -e $work/built && ! -e $work/b-fuzz ]] || fail "./build.sh fuzz $seconds built or configured"
done <<'CASES'
abc|fuzz takes SECONDS, a whole number above 0, for each target: "abc" is none
0|fuzz takes SECONDS, a whole number above 0, for each target: "0" is none
2.5|fuzz takes SECONDS, a whole number above 0, for each target: "2.5" is none
60s|fuzz takes SECONDS, a whole number above 0, for each target: "60s" is none
00|fuzz takes SECONDS, a whole number above 0, for each target: "00" is none
CASES
# A whole number of seconds above 0, or none (a minute), is taken: the run goes on to configure the
# fuzz targets, where a stand-in ends it.
mkdir "$work/fuzz"
printf '#!/bin/sh\nif [ "$2" = fuzz ]; then touch "%s/configured"; exit 3; fi\nexec "%s/path/cmake" "$@"\n' \
  "$work" "$work" > "$work/fuzz/cmake"
chmod +x "$work/fuzz/cmake"
for seconds in "" 60; do
  rm -f "$work/configured"
  env PATH="$work/fuzz:$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh fuzz $seconds 2> "$work/stderr" > /dev/null || true
  [[ -e $work/configured ]] || fail "./build.sh fuzz $seconds did not go on to build the fuzz targets: $(cat "$work/stderr")"
done
rm -rf "$work"
