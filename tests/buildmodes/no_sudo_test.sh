#!/usr/bin/env bash
# build.sh run by a user who is not root, where a package is missing and no sudo is in PATH, says
# which packages are missing and how to install them, with exit code 127, and builds nothing.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
# A PATH of what build.sh calls before it installs, without sudo: lld is missing, the user is 1000.
mkdir "$work/nosudo"
for tool in bash dirname nproc grep; do ln -s "$(command -v "$tool")" "$work/nosudo/$tool"; done
printf '#!/bin/sh\n[ "$3" = lld ] || echo "install ok installed"\n' > "$work/nosudo/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$work/nosudo/id"
chmod +x "$work/nosudo/dpkg-query" "$work/nosudo/id"
code=0
env PATH="$work/nosudo" BUILD_DIR="$work/b" "$(command -v bash)" build.sh main 2> "$work/stderr" > /dev/null || code=$?
((code == 127)) || fail "build.sh main without sudo ended with $code: $(cat "$work/stderr")"
said="build.sh: the packages lld are missing, and installing them takes root: no sudo is in PATH=\"$work/nosudo\"; as root, run: apt-get install lld; then run this again"
[[ $(cat "$work/stderr") == "$said" ]] || fail "build.sh main without sudo said: $(cat "$work/stderr")"
[[ ! -e $work/built && ! -e $work/b ]] || fail "build.sh main without sudo built or configured"
rm -rf "$work"
