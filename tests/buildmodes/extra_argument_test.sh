#!/usr/bin/env bash
# An argument that a mode of build.sh does not take is refused, named as typed, with the usage and
# exit code 2, before any package is checked or anything configured or built; bench hands every
# argument to the benchmark.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
usage="usage: ./build.sh main|test|build|tsan|fuzz [SECONDS]|bench [options]|help"
while IFS='|' read -r args said; do
  read -r -a argv <<< "$args"
  code=0
  env PATH="$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh "${argv[@]}" 2> "$work/stderr" > /dev/null ||
    code=$?
  ((code == 2)) || fail "./build.sh $args ended with $code: $(cat "$work/stderr")"
  [[ $(cat "$work/stderr") == "./build.sh: $said"$'\n'"$usage" ]] || fail "./build.sh $args said: $(cat "$work/stderr")"
  [[ ! -e $work/checked && ! -e $work/built && ! -e $work/b && ! -e $work/b-fuzz && ! -e $work/b-tsan ]] ||
    fail "./build.sh $args checked packages, built or configured"
done <<'CASES'
main extra|main takes no argument, and was given "extra"
test extra|test takes no argument, and was given "extra"
build --target product|build takes no argument, and was given "--target" "product"
tsan -j4|tsan takes no argument, and was given "-j4"
fuzz 10 extra|fuzz takes one argument, SECONDS, and after "10" was given "extra"
help main|help takes no argument, and was given "main"
--help test|--help takes no argument, and was given "test"
CASES

# The benchmark's options are the benchmark's: they reach it as given.
mkdir "$work/bench"
cat > "$work/bench/cmake" <<STUB
#!/usr/bin/env bash
[[ \$1 == --build ]] || exit 0
mkdir -p "\$2/bin"
printf '#!/bin/sh\necho "\$*" > "%s/benched"\n' "$work" > "\$2/bin/codec_bench"
chmod +x "\$2/bin/codec_bench"
STUB
chmod +x "$work/bench/cmake"
env PATH="$work/bench:$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh bench --repeat 3 --ids few 2> "$work/stderr" > /dev/null ||
  fail "./build.sh bench --repeat 3 --ids few failed: $(cat "$work/stderr")"
[[ $(cat "$work/benched") == "--repeat 3 --ids few" ]] ||
  fail "./build.sh bench --repeat 3 --ids few ran the benchmark with: $(cat "$work/benched")"
rm -rf "$work"
