#!/usr/bin/env bash
# build.sh started by another shell (`sh build.sh test`, dash being sh) runs itself under bash,
# with its arguments, quoting kept, and its environment; where no bash is found it says so and how
# to run it, with exit code 127, and builds nothing. The builds and the tests are stand-ins
# (stubs.sh).
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
# dash where it is installed: sh may be bash itself, which would run the rest without a new start.
shell=$(command -v dash || command -v sh)

code=0
env PATH="$work/path:$PATH" BUILD_DIR="$work/b" "$shell" build.sh "mai n" 2> "$work/stderr" > /dev/null || code=$?
((code == 2)) || fail "$shell build.sh \"mai n\" ended with $code: $(cat "$work/stderr")"
[[ $(head -n 1 "$work/stderr") == 'build.sh: unknown mode "mai n": did you mean main?' ]] ||
  fail "$shell build.sh \"mai n\" said: $(cat "$work/stderr")"
[[ ! -e $work/built && ! -e $work/b ]] || fail "$shell build.sh \"mai n\" built or configured"
# Started by its path from another folder: it runs itself as it was named, not from that folder.
code=0
(cd "$work" && env PATH="$work/path:$PATH" BUILD_DIR="$work/b" "$shell" "$source_dir/build.sh" "mai n") \
  2> "$work/stderr" > /dev/null || code=$?
((code == 2)) || fail "$shell $source_dir/build.sh \"mai n\" from $work ended with $code: $(cat "$work/stderr")"
[[ $(head -n 1 "$work/stderr") == "$source_dir/build.sh: unknown mode \"mai n\": did you mean main?" ]] ||
  fail "$shell $source_dir/build.sh \"mai n\" from $work said: $(cat "$work/stderr")"

# BUILD_DIR, from the environment, is where the main job builds and exports, and the tests run.
run "$shell" build.sh main
[[ $(cat "$work/ran") == "$work/b/bin/outfeed" ]] || fail "$shell build.sh main ran $(cat "$work/ran")"
[[ -s $work/b/sample/sample.rvt ]] || fail "$shell build.sh main exported no sample"
run "$shell" build.sh test
[[ $(cat "$work/tested") == "$work/b" ]] || fail "$shell build.sh test tested $(cat "$work/tested")"

rm -rf "$work/b" "$work/built"
mkdir "$work/nobash"
code=0
env PATH="$work/nobash" BUILD_DIR="$work/b" "$shell" build.sh test 2> "$work/stderr" > /dev/null || code=$?
((code == 127)) || fail "$shell build.sh test without bash ended with $code"
said="build.sh: this script runs under bash, and no bash is in PATH=\"$work/nobash\": install it (apt-get install bash), or put its folder in PATH, then run: bash build.sh test"
[[ $(cat "$work/stderr") == "$said" ]] || fail "$shell build.sh test without bash said: $(cat "$work/stderr")"
[[ ! -e $work/built && ! -e $work/b ]] || fail "$shell build.sh test without bash built or configured"
rm -rf "$work"
