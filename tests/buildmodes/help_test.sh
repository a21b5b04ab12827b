#!/usr/bin/env bash
# `./build.sh help`, `-h` and `--help` say each mode and what it does on standard output, with the
# usage that a refusal gives, and end with exit code 0 before anything is installed, configured or
# built (stubs.sh records each).
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
usage="usage: ./build.sh main|test|build|tsan|fuzz [SECONDS]|bench [options]|help"
# Started by another shell too, as `sh build.sh help` is often typed: the usage still names the
# command as it runs from the tree's folder.
for run in "./build.sh help" "./build.sh -h" "./build.sh --help" "sh build.sh help" "bash build.sh help"; do
  code=0
  # shellcheck disable=SC2086 # the run is split as it is typed
  env PATH="$work/path:$PATH" BUILD_DIR="$work/b" $run > "$work/stdout" 2> "$work/stderr" ||
    code=$?
  ((code == 0)) || fail "$run ended with $code: $(cat "$work/stderr")"
  [[ ! -s $work/stderr ]] || fail "$run wrote to standard error: $(cat "$work/stderr")"
  [[ $(head -n 1 "$work/stdout") == "$usage" ]] || fail "$run began: $(head -n 1 "$work/stdout")"
  # Each mode at the head of a line of its own, as the usage writes it, with what it does beside it.
  for mode in main test build tsan "fuzz [SECONDS]" "bench [options]" "help, -h, --help"; do
    awk -v m="  $mode " 'index($0, m) == 1 && substr($0, length(m) + 1) ~ /^ *[a-z]+ [a-z]+/ { found = 1 } END { exit !found }' \
      "$work/stdout" || fail "$run does not tell $mode: $(cat "$work/stdout")"
  done
  # What the sanitized and fuzz builds fetch, what the fetch needs, and the way out where it fails.
  for words in "build simdjson, pugixml and utf8proc from the sources" "apt-get source fetches through the system's lists" \
    "must reach an archive of source packages" "-DMEPB_SIMDJSON_SOURCE=DIR -DMEPB_PUGIXML_SOURCE=DIR -DMEPB_UTF8PROC_SOURCE=DIR"; do
    tr -s ' \n' ' ' < "$work/stdout" | grep -qF -- "$words" || fail "$run does not say \"$words\": $(cat "$work/stdout")"
  done
  [[ ! -e $work/checked && ! -e $work/built && ! -e $work/b ]] ||
    fail "$run checked packages, built or configured"
done
rm -rf "$work"
