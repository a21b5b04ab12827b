#!/usr/bin/env bash
# One entry point for the README's commands and for CI.
#   ./build.sh main   install what is missing, build, run the main job
#   ./build.sh test   install what is missing, build, run every test
# Environment: BUILD_DIR (default build), SANITIZE=1 (address + undefined behaviour),
# JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-test}
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

packages=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev nlohmann-json3-dev)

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

configure_and_build() {
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [[ ${SANITIZE:-0} == 1 ]] && args+=(-DMEPB_SANITIZE=ON)
  cmake -S . -B "$build_dir" "${args[@]}" >/dev/null
  cmake --build "$build_dir" -j "$jobs"
}

install_missing
case "$mode" in
  main)
    configure_and_build
    "$build_dir/bin/strake-demo"
    ;;
  test)
    configure_and_build
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
    ;;
  build)
    configure_and_build
    ;;
  *)
    echo "usage: $0 main|test|build" >&2
    exit 2
    ;;
esac
