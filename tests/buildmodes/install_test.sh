#!/usr/bin/env bash
# build.sh run by a user who is not root, where packages are missing, says which packages are
# missing and the line that installs them before sudo is asked anything: with no sudo in PATH, or
# a sudo that asks for a password where it has neither a terminal nor a display to ask it on, it
# ends there with exit code 127 and builds nothing; with a sudo that runs without a password, or
# one that can ask, it goes on through sudo, whose own word, if any, comes after. Run by root, it
# installs them itself. Where nothing is missing, it asks neither sudo nor apt-get anything.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
# A PATH of what build.sh calls before it installs, without sudo. apt-get records what it is asked
# and ends the run at the install, before anything is configured; cmake, reached where nothing is
# missing, records that it is and ends the run there.
mkdir "$work/nosudo"
for tool in bash dirname nproc grep; do ln -s "$(command -v "$tool")" "$work/nosudo/$tool"; done
printf '#!/bin/sh\necho "$*" >> "%s/apt"\n[ "$1" != install ] || exit 3\n' "$work" > "$work/nosudo/apt-get"
printf '#!/bin/sh\necho cmake >> "%s/apt"\nexit 3\n' "$work" > "$work/nosudo/cmake"
chmod +x "$work/nosudo/apt-get" "$work/nosudo/cmake"
# Stand-ins for sudo, put before that PATH, that record what they are asked beside apt-get. One
# runs without a password; the other asks for one as sudo does: `sudo -n` fails at once, and
# without a terminal it refuses as sudo does (no askpass helper is set up).
mkdir "$work/nopassword" "$work/password"
cat > "$work/nopassword/sudo" <<STUB
#!/bin/sh
echo "sudo \$*" >> "$work/apt"
[ "\$1" != -n ] || exit 0
exec "\$@"
STUB
cat > "$work/password/sudo" <<STUB
#!/bin/sh
echo "sudo \$*" >> "$work/apt"
if [ "\$1" = -n ]; then echo "sudo: a password is required" >&2; exit 1; fi
if ! (exec < /dev/tty) 2> /dev/null; then
  echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2
  exit 1
fi
exec "\$@"
STUB
chmod +x "$work/nopassword/sudo" "$work/password/sudo"
# Where the case says so, build.sh runs on a terminal of its own (script); otherwise in a session
# without one (setsid), whether or not the test has one.
on_terminal() {
  local command
  command=$(printf '%q ' "$@")
  SHELL=$(command -v bash) script -qec "$command 2> $(printf '%q' "$work/stderr")" /dev/null < /dev/null > /dev/null
}
while IFS='|' read -r user sudo terminal absent code said apt; do
  printf '#!/bin/sh\necho %s\n' "$user" > "$work/nosudo/id"
  printf '#!/bin/sh\ncase " %s " in *" $3 "*) ;; *) echo "install ok installed" ;; esac\n' "$absent" \
    > "$work/nosudo/dpkg-query"
  chmod +x "$work/nosudo/id" "$work/nosudo/dpkg-query"
  path=$work/nosudo
  [[ $sudo == none ]] || path=$work/$sudo:$path
  display=()
  [[ $terminal != display ]] || display=(DISPLAY=:9)
  command=(env -u DISPLAY -u SANITIZE "${display[@]}" PATH="$path" BUILD_DIR="$work/b" "$(command -v bash)" build.sh main)
  rm -f "$work/apt" "$work/stderr"
  status=0
  if [[ $terminal == terminal ]]; then
    on_terminal "${command[@]}" || status=$?
  else
    setsid -w "${command[@]}" 2> "$work/stderr" > /dev/null || status=$?
  fi
  case="build.sh main as $user, sudo $sudo, $terminal, $absent missing"
  ((status == code)) || fail "$case ended with $status: $(cat "$work/stderr")"
  said=${said//WORK/$work}
  [[ $(cat "$work/stderr") == "${said//\\n/$'\n'}" ]] || fail "$case said: $(cat "$work/stderr")"
  [[ $(paste -sd';' "$work/apt" 2> /dev/null) == "$apt" ]] ||
    fail "$case ran sudo and apt-get with: $(cat "$work/apt" 2> /dev/null)"
  [[ ! -e $work/built && ! -e $work/b ]] || fail "$case built or configured"
done <<'CASES'
1000|none|none|lld|127|build.sh: the packages lld are missing, and installing them takes root: no sudo is in PATH="WORK/nosudo"; as root, run: apt-get install lld; then run this again|
1000|none|none|lld libxxhash-dev|127|build.sh: the packages lld libxxhash-dev are missing, and installing them takes root: no sudo is in PATH="WORK/nosudo"; as root, run: apt-get install lld libxxhash-dev; then run this again|
0|none|none|lld|3||update -qq;install -y -qq lld
0|password|none|lld|3||update -qq;install -y -qq lld
1000|nopassword|none|lld|3|build.sh: the packages lld are missing, and installing them takes root: sudo runs apt-get install lld|sudo -n true;sudo apt-get update -qq;update -qq;sudo apt-get install -y -qq lld;install -y -qq lld
1000|password|terminal|lld libxxhash-dev|3|build.sh: the packages lld libxxhash-dev are missing, and installing them takes root: sudo runs apt-get install lld libxxhash-dev once it has a password|sudo -n true;sudo apt-get update -qq;update -qq;sudo apt-get install -y -qq lld libxxhash-dev;install -y -qq lld libxxhash-dev
1000|password|none|lld libxxhash-dev|127|build.sh: the packages lld libxxhash-dev are missing, and installing them takes root: sudo asks for a password, and there is no terminal here to read it from; in a terminal, run: sudo apt-get install lld libxxhash-dev; then run this again|sudo -n true
1000|password|none||3||cmake
0|none|none||3||cmake
1000|password|display|lld|1|build.sh: the packages lld are missing, and installing them takes root: sudo runs apt-get install lld once it has a password\nsudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper|sudo -n true;sudo apt-get update -qq
CASES
rm -rf "$work"
