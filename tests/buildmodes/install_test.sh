#!/usr/bin/env bash
# build.sh run by a user who is not root, where packages are missing and no sudo is in PATH, says
# which packages are missing and how to install them, with exit code 127, and builds nothing. Run
# by root, it installs them itself, sudo or not.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
# A PATH of what build.sh calls before it installs, without sudo. apt-get records what it is asked
# and ends the run at the install, before anything is configured.
mkdir "$work/nosudo"
for tool in bash dirname nproc grep; do ln -s "$(command -v "$tool")" "$work/nosudo/$tool"; done
printf '#!/bin/sh\necho "$*" >> "%s/apt"\n[ "$1" != install ] || exit 3\n' "$work" > "$work/nosudo/apt-get"
chmod +x "$work/nosudo/apt-get"
while IFS='|' read -r user absent code said apt; do
  printf '#!/bin/sh\necho %s\n' "$user" > "$work/nosudo/id"
  printf '#!/bin/sh\ncase " %s " in *" $3 "*) ;; *) echo "install ok installed" ;; esac\n' "$absent" \
    > "$work/nosudo/dpkg-query"
  chmod +x "$work/nosudo/id" "$work/nosudo/dpkg-query"
  rm -f "$work/apt"
  status=0
  env PATH="$work/nosudo" BUILD_DIR="$work/b" "$(command -v bash)" build.sh main 2> "$work/stderr" > /dev/null ||
    status=$?
  ((status == code)) || fail "build.sh main as $user, $absent missing, ended with $status: $(cat "$work/stderr")"
  [[ $(cat "$work/stderr") == "${said//WORK/$work}" ]] ||
    fail "build.sh main as $user, $absent missing, said: $(cat "$work/stderr")"
  [[ $(paste -sd';' "$work/apt" 2> /dev/null) == "$apt" ]] ||
    fail "build.sh main as $user, $absent missing, ran apt-get with: $(cat "$work/apt" 2> /dev/null)"
  [[ ! -e $work/built && ! -e $work/b ]] || fail "build.sh main as $user, $absent missing, built or configured"
done <<'CASES'
1000|lld|127|build.sh: the packages lld are missing, and installing them takes root: no sudo is in PATH="WORK/nosudo"; as root, run: apt-get install lld; then run this again|
1000|lld libxxhash-dev|127|build.sh: the packages lld libxxhash-dev are missing, and installing them takes root: no sudo is in PATH="WORK/nosudo"; as root, run: apt-get install lld libxxhash-dev; then run this again|
0|lld|3||update -qq;install -y -qq lld
CASES
rm -rf "$work"
