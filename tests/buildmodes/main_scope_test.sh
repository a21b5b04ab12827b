#!/usr/bin/env bash
# `./build.sh main` builds what the main job runs and no test or benchmark. The build it asks for
# (the configure is real, the build a stand-in that records its arguments: stubs.sh) is read in the
# build folder of the tests as the commands a fresh build of it runs: none compiles, links or
# generates anything of tests/ or bench/, and they make the programs, their templates and the
# modules.
set -euo pipefail
source_dir=$1 cmake_bin=$2 ninja=$3 build=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"

run ./build.sh main
read -r -a args < "$work/built"
targets=()
for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
  [[ ${args[i]} == --target || ${args[i]} == -t ]] && targets+=("${args[i + 1]}")
done
((${#targets[@]})) || fail "./build.sh main builds every target (cmake ${args[*]})"

# Paths of both trees made relative, so that a folder named tests above them does not count.
commands=$("$ninja" -C "$build" -t commands "${targets[@]}" | sed "s#$build/##g; s#$source_dir/##g")
if grep -E '(^|[[:space:]=:@])(tests|bench)/' <<< "$commands" > "$work/unwanted"; then
  fail "building ${targets[*]} for the main job runs $(wc -l < "$work/unwanted") commands of tests or benchmarks, the first: $(head -c 300 "$work/unwanted")"
fi
for output in bin/outfeed bin/partsmith bin/Templates/DefaultTemplate.rvt bin/libquillset.so bin/libgleaner.so; do
  grep -qE -- "(-o |[[:space:]])$output([[:space:]]|$)" <<< "$commands" ||
    fail "building ${targets[*]} for the main job does not make $output"
done
rm -rf "$work"
