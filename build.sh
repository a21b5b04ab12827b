#!/usr/bin/env bash
# One entry point for the README's commands and for CI.
#   ./build.sh main   install what is missing, build, run the main job: Outfeed exports the
#                     sample link file in independent mode into $BUILD_DIR/sample/sample.rvt
#   ./build.sh test   install what is missing, build, run every test
#   ./build.sh tsan   the engine tests of the geometry queue under the thread sanitizer
#   ./build.sh bench [codec_bench options]
#                     install protobuf too (the codec benchmark's comparison; nothing else needs
#                     it), build the codec benchmark and run it
# Environment: BUILD_DIR (default build), SANITIZE=1 (address + undefined behaviour), WERROR=1
# (warnings as errors; CI builds with both), JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-test}
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

packages=(g++ cmake ninja-build libgtest-dev libpugixml-dev nlohmann-json3-dev libsimdjson-dev)
[[ ${1:-test} == bench ]] && packages+=(libprotobuf-dev protobuf-compiler)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

# The configurations are the presets of CMakePresets.json; BUILD_DIR only moves the build folder.
configure_and_build() {
  local preset=default
  [[ ${SANITIZE:-0} == 1 ]] && preset=sanitized
  local werror=OFF
  [[ ${WERROR:-0} == 1 ]] && werror=ON
  cmake --preset "$preset" -B "$build_dir" -DMEPB_WERROR=$werror >/dev/null
  cmake --build "$build_dir" -j "$jobs"
}

install_missing
case "$mode" in
  main)
    configure_and_build
    # Outfeed writes its project beside the settings file: work on a copy of the sample.
    sample_dir="$build_dir/sample"
    rm -rf "$sample_dir"
    mkdir -p "$sample_dir"
    cp frontends/outfeed/sample/* "$sample_dir/"
    "$build_dir/bin/outfeed" -i "$(cd "$sample_dir" && pwd)/sample.xml" -ip
    echo "outfeed exported the sample link file into $sample_dir/sample.rvt ($(wc -c < "$sample_dir/sample.rvt") bytes)"
    ;;
  tsan)
    tsan_dir="${build_dir}-tsan"
    cmake --preset tsan -B "$tsan_dir" >/dev/null
    cmake --build "$tsan_dir" -j "$jobs" --target outfeed_engine_tests
    TSAN_OPTIONS=halt_on_error=1 "$tsan_dir/bin/outfeed_engine_tests"
    ;;
  test)
    configure_and_build
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
    ;;
  build)
    configure_and_build
    ;;
  bench)
    shift
    cmake --preset default -B "$build_dir" -DMEPB_WERROR=$([[ ${WERROR:-0} == 1 ]] && echo ON || echo OFF) >/dev/null
    cmake --build "$build_dir" -j "$jobs" --target codec_bench
    "$build_dir/bin/codec_bench" "$@"
    ;;
  *)
    echo "usage: $0 main|test|build|tsan|bench" >&2
    exit 2
    ;;
esac
