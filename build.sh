#!/usr/bin/env bash
# One entry point for the README's commands and for CI. `./build.sh help` says its modes, what each
# does and what it takes from the environment: the text of show_help below.

# Up to the line that runs bash, POSIX sh: `sh build.sh test` (dash, where it is sh) must get as
# far as running the rest under bash, with the same arguments and environment.
if [ -z "${BASH_VERSION:-}" ]; then
  if command -v bash > /dev/null 2>&1; then exec bash "$0" "$@"; fi
  echo "$0: this script runs under bash, and no bash is in PATH=\"$PATH\": install it (apt-get install bash), or put its folder in PATH, then run: bash $0 $*" >&2
  exit 127
fi
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-test}
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
# Each configuration builds in a folder of its own, named as the presets name theirs: a folder
# configured by one preset keeps its cache, so a shared one would carry one mode into the next.
preset=default
config_dir=$build_dir
if [[ ${SANITIZE:-0} == 1 ]]; then
  preset=sanitized
  config_dir=$build_dir-sanitized
fi

# lld: the build links with it when it is installed, in a fraction of the time. libicu-dev: Unicode's
# confusables and character names, by which a message tells names that look alike.
packages=(g++ cmake ninja-build lld libgtest-dev libpugixml-dev nlohmann-json3-dev libsimdjson-dev libxxhash-dev libutf8proc-dev
  libicu-dev)
# Only the tests need these: the front ends' tests on real exFAT, FAT32, NTFS (FUSE), ext4 and
# btrfs images.
test_packages=(fuse3 exfat-fuse exfatprogs dosfstools fusefat ntfs-3g bindfs e2fsprogs btrfs-progs)
# Only a fuzz build needs these.
fuzz_packages=(clang libclang-rt-dev)
# The sanitized and fuzz builds build the libraries that read what a user gives from their sources
# (from_sources_options below), which apt-get source unpacks with dpkg-source.
source_packages=(dpkg-dev)
# Only the codec benchmark needs these (its protobuf comparison).
bench_packages=(libprotobuf-dev protobuf-compiler)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    # Not root: what is missing and the line that installs it are said before sudo is asked, so
    # that neither its password prompt nor its refusal comes without a word on what it is for.
    local said="$0: the packages ${missing[*]} are missing, and installing them takes root"
    if ! command -v sudo > /dev/null 2>&1; then
      echo "$said: no sudo is in PATH=\"$PATH\"; as root, run: apt-get install ${missing[*]}; then run this again" >&2
      exit 127
    fi
    if sudo -n true > /dev/null 2>&1; then
      echo "$said: sudo runs apt-get install ${missing[*]}" >&2
    # sudo reads a password from the controlling terminal, or through an askpass helper where a
    # display is named; with neither it can only refuse.
    elif (: < /dev/tty) 2> /dev/null || [[ -n ${DISPLAY:-} ]]; then
      echo "$said: sudo runs apt-get install ${missing[*]} once it has a password" >&2
    else
      echo "$said: sudo asks for a password, and there is no terminal here to read it from; in a terminal, run: sudo apt-get install ${missing[*]}; then run this again" >&2
      exit 127
    fi
    sudo=sudo
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# The source of the installed version of the library that the Debian package $1 holds, unpacked
# below the folder $2 once; prints the folder it is in. apt-get reads lists of source packages made
# from the system's own lists of packages, where apt says they are, and kept beside it, so that
# neither root nor a change to the system's lists is needed; apt checks what it fetches against the
# archive's signed index. Where it cannot fetch it, what it failed with and the way out, $3.
library_source() {
  local package=$1 dir=$2 way_out=$3 source version
  source=$(dpkg-query -W -f='${source:Package}' "$package")
  version=$(dpkg-query -W -f='${source:Version}' "$package")
  local upstream=${version#*:}
  upstream=${upstream%-*}
  if [[ -f $dir/$source-$upstream/.unpacked-$version ]]; then
    echo "$dir/$source-$upstream"
    return
  fi
  rm -rf "$dir"
  mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"
  dir=$(cd "$dir" && pwd)  # apt takes a relative folder for one below its own
  source_lists "$dir/apt"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$dir/apt/sources.list"
    -o Dir::Etc::SourceParts="$dir/apt/sources.list.d" -o Dir::State::Lists="$dir/apt/lists"
    -o Dir::Cache="$dir/apt/cache" -o Debug::NoLocking=1)
  # A list that holds no source packages (a local folder of packages) fails the update, and the
  # others are read all the same: only the fetch says whether the source was found.
  (cd "$dir" && "${apt[@]}" update > apt/update.log 2>&1) || true
  local unpacked="$dir/$source-$upstream"
  if ! (cd "$dir" && "${apt[@]}" source "$source=$version" > apt/source.log 2>&1); then
    local errors
    errors=$(grep -h '^E:' "$dir/apt/update.log" "$dir/apt/source.log" | paste -sd' ' -)
    echo "$0: could not fetch the source of $source $version, which this build compiles with its sanitizers: apt-get source failed${errors:+ ($errors)}; all that apt-get said is in $dir/apt. $way_out" >&2
    exit 1
  fi
  if [[ ! -d $unpacked ]]; then
    echo "$0: apt-get source $source=$version unpacked no folder $unpacked (all that it said is in $dir/apt/source.log)" >&2
    exit 1
  fi
  touch "$unpacked/.unpacked-$version"
  echo "$unpacked"
}

# The system's lists of packages, where apt says they are, as lists of source packages in the folder
# $1: sources.list and sources.list.d/, each deb line a deb-src line, each deb822 entry's Types
# deb-src (its field names in any letter case, as apt reads them).
source_lists() {
  local list=/etc/apt/sources.list parts=/etc/apt/sources.list.d/ f
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  if [[ -f $list ]]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" > "$1/sources.list"
  else
    : > "$1/sources.list"
  fi
  for f in "$parts"*.list "$parts"*.sources; do
    [[ -f $f ]] || continue
    case $f in
      *.list) sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" ;;
      *.sources) sed 's/^types:.*\bdeb\b.*/Types: deb-src/I' "$f" ;;
    esac > "$1/sources.list.d/$(basename "$f")"
  done
}

# The sanitized and fuzz builds build the libraries that read what a user gives from their sources
# (cmake/libraries.cmake says why), fetched below their build folder $1, of the preset $2: the
# options that say where, in the array from_sources.
from_sources_options() {
  from_sources=()
  local library folder build=(cmake --build "$1")
  if [[ $2 == fuzz ]]; then build+=(--target fuzz_targets); fi
  # apt-get fetches nothing that the system's lists do not reach; CMake takes folders of the
  # sources that the user has from elsewhere.
  local way_out="apt-get source reads the system's lists of packages as lists of source packages, and needs them to reach an archive of source packages that holds this one. Where they do not, CMake builds the libraries from folders of their sources (cmake/libraries.cmake); from $PWD: cmake --preset $2 -B $1 -DMEPB_SIMDJSON_SOURCE=DIR -DMEPB_PUGIXML_SOURCE=DIR -DMEPB_UTF8PROC_SOURCE=DIR, each DIR a folder of that library's source, then ${build[*]}"
  for library in SIMDJSON:libsimdjson-dev PUGIXML:libpugixml-dev UTF8PROC:libutf8proc-dev; do
    folder=$(library_source "${library#*:}" "$1/sources/${library#*:}" "$way_out")
    from_sources+=(-DMEPB_${library%%:*}_SOURCE="$folder")
  done
}

# The configurations are the presets of CMakePresets.json; BUILD_DIR only moves the build folders.
# Arguments go to the build (a --target); without them it builds everything.
configure_and_build() {
  local werror=OFF
  [[ ${WERROR:-0} == 1 ]] && werror=ON
  from_sources=()
  if [[ $preset == sanitized ]]; then from_sources_options "$config_dir" sanitized; fi
  cmake --preset "$preset" -B "$config_dir" -DMEPB_WERROR=$werror "${from_sources[@]}" >/dev/null
  cmake --build "$config_dir" -j "$jobs" "$@"
}

# One target's run: the corpus it grew first (new inputs go there), then the seeds and the
# regression inputs. A count read from an input and reserved before it is checked asks for far
# more than the malloc limit, and a fault or a limit crossed ends the run with the input kept in
# the artifacts folder.
fuzz_one() {
  local program=$1 seconds=$2 fuzz_dir=$3
  local name
  name=$(basename "$program" _fuzz)
  local corpus="$fuzz_dir/corpus/$name" artifacts="$fuzz_dir/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  local parallel=()
  if ((${FUZZ_WORKERS:-1} > 1)); then parallel=(-fork="$FUZZ_WORKERS"); fi
  echo "fuzzing $name for $seconds s"
  "$program" "${parallel[@]}" -max_total_time="$seconds" "${fuzz_limits[@]}" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "tests/fuzz/corpus/$name" "tests/fuzz/regressions/$name"
}
# The limits of a fuzz run, which a replay of an input that crossed one needs as well.
fuzz_limits=(-timeout=30 -rss_limit_mb=1536 -malloc_limit_mb=64)

modes=(main test build tsan fuzz bench help)
# The command as a user types it again: `sh build.sh` or `bash build.sh` leave "build.sh", which
# no shell runs as a command from the folder it is in.
typed=$0
[[ $typed == */* ]] || typed=./$typed
usage="usage: $typed main|test|build|tsan|fuzz [SECONDS]|bench [options]|help"

# What each mode does, one entry each; the README's table of modes tells the same at length.
show_help() {
  cat << EOF
$usage
Each mode but help first installs the Debian packages it needs that are missing (apt-get, through
sudo when not run as root), then:
  main             builds what the main job runs: the programs, their templates, the modules and
                   the libraries they load (no test, no benchmark); then Outfeed exports the sample
                   link file in independent mode into sample/sample.rvt of the build folder
  test             builds everything and runs every test (ctest), installing what the tests mount
                   file-system images with too; $typed alone does the same
  build            builds everything, installing the tests' packages as test does; runs nothing
  tsan             builds the geometry queue engine's tests under the thread sanitizer, in
                   BUILD_DIR-tsan, and runs them
  fuzz [SECONDS]   builds the fuzz targets with clang and libFuzzer (address + undefined behaviour),
                   in BUILD_DIR-fuzz, and runs each for SECONDS, a whole number above 0 (60 by
                   default), on its seeds, its regression inputs and the corpus it grew in earlier
                   runs (BUILD_DIR-fuzz/corpus)
  bench [options]  installs protobuf too (the benchmark's comparison), builds the codec benchmark
                   and runs it, handing it the options
  help, -h, --help says this, and installs and builds nothing
Environment:
  BUILD_DIR        the build folder (default build)
  SANITIZE=1       address + undefined behaviour sanitizers, built in BUILD_DIR-sanitized in place
                   of BUILD_DIR
  WERROR=1         warnings as errors (CI builds with both)
  JOBS             parallel build jobs (default: all cores)
  FUZZ_WORKERS     parallel processes per fuzz target (default 1)
SANITIZE=1 and fuzz build simdjson, pugixml and utf8proc from the sources of their installed
versions, which apt-get source fetches through the system's lists of packages: those must reach an
archive of source packages that holds them. Where they do not, CMake builds them from folders of
their sources: cmake --preset sanitized (or fuzz) -DMEPB_SIMDJSON_SOURCE=DIR
-DMEPB_PUGIXML_SOURCE=DIR -DMEPB_UTF8PROC_SOURCE=DIR, each DIR a folder of that library's source,
then cmake --build build-sanitized (or build-fuzz --target fuzz_targets).
EOF
}

# The edit distance of two words in characters, a swap of two neighbours counting as one edit.
distance() {
  local a=$1 b=$2 i j cost best
  local -a d
  local w=$((${#b} + 1))
  for ((i = 0; i <= ${#a}; i++)); do d[i * w]=$i; done
  for ((j = 0; j <= ${#b}; j++)); do d[j]=$j; done
  for ((i = 1; i <= ${#a}; i++)); do
    for ((j = 1; j <= ${#b}; j++)); do
      [[ ${a:i-1:1} == "${b:j-1:1}" ]] && cost=0 || cost=1
      best=$((d[(i - 1) * w + j] + 1))
      ((d[i * w + j - 1] + 1 < best)) && best=$((d[i * w + j - 1] + 1))
      ((d[(i - 1) * w + j - 1] + cost < best)) && best=$((d[(i - 1) * w + j - 1] + cost))
      if ((i > 1 && j > 1)) && [[ ${a:i-1:1} == "${b:j-2:1}" && ${a:i-2:1} == "${b:j-1:1}" ]] &&
        ((d[(i - 2) * w + j - 2] + 1 < best)); then
        best=$((d[(i - 2) * w + j - 2] + 1))
      fi
      d[i * w + j]=$best
    done
  done
  echo "${d[${#a} * w + ${#b}]}"
}

# help as most programs also spell it.
if [[ $mode == -h || $mode == --help ]]; then mode=help; fi
# A mode that is none of them is refused before anything is installed or built, with the modes
# nearest to it (all that are equally near, two edits at most, letter case aside).
if [[ " ${modes[*]} " != *" $mode "* ]]; then
  nearest=() least=3
  for m in "${modes[@]}"; do
    d=$(distance "${mode,,}" "$m")
    if ((d < least)); then nearest=("$m") least=$d; elif ((d == least && d <= 2)); then nearest+=("$m"); fi
  done
  said="unknown mode \"$mode\""
  if ((${#nearest[@]})); then
    list=${nearest[0]}
    for ((i = 1; i < ${#nearest[@]}; i++)); do
      if ((i + 1 == ${#nearest[@]})); then list+=" or ${nearest[i]}"; else list+=", ${nearest[i]}"; fi
    done
    said+=": did you mean $list?"
  fi
  echo "$0: $said" >&2
  echo "$usage" >&2
  exit 2
fi

# So is a time for the fuzz targets that is no whole number of seconds above 0: libFuzzer reads
# what its digits begin, and takes "abc" or "0" for no limit, running each target without end.
if [[ $mode == fuzz && $# -ge 2 ]] && [[ ! $2 =~ ^[0-9]+$ || $2 =~ ^0+$ ]]; then
  echo "$0: fuzz takes SECONDS, a whole number above 0, for each target: \"$2\" is none" >&2
  echo "$usage" >&2
  exit 2
fi

# And an argument that the mode does not take, rather than dropped: `./build.sh test extra` would
# build and test everything as if it were not there. bench hands every one to the benchmark.
case $mode in
  fuzz) takes=1 ;;
  bench) takes=$(($# - 1)) ;;
  *) takes=0 ;;
esac
if (($# > takes + 1)); then
  given=""
  for extra in "${@:takes+2}"; do given+="${given:+ }\"$extra\""; done
  if ((takes)); then
    echo "$0: ${1:-test} takes one argument, SECONDS, and after \"$2\" was given $given" >&2
  else
    echo "$0: ${1:-test} takes no argument, and was given $given" >&2
  fi
  echo "$usage" >&2
  exit 2
fi

if [[ $mode == help ]]; then
  show_help
  exit 0
fi

if [[ $mode == fuzz ]]; then install_missing "${fuzz_packages[@]}"; fi
if [[ $mode == fuzz || $preset == sanitized ]]; then install_missing "${source_packages[@]}"; fi
if [[ $mode == bench ]]; then install_missing "${bench_packages[@]}"; fi
if [[ $mode == test || $mode == build ]]; then install_missing "${test_packages[@]}"; fi
install_missing "${packages[@]}"
case "$mode" in
  main)
    configure_and_build --target product
    # Outfeed writes its project beside the settings file: work on a copy of the sample.
    sample_dir="$config_dir/sample"
    rm -rf "$sample_dir"
    mkdir -p "$sample_dir"
    cp frontends/outfeed/sample/* "$sample_dir/"
    "$config_dir/bin/outfeed" -i "$(cd "$sample_dir" && pwd)/sample.xml" -ip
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
    ctest --test-dir "$config_dir" --output-on-failure -j "$jobs"
    ;;
  build)
    configure_and_build
    ;;
  fuzz)
    seconds=${2:-60}
    fuzz_dir="${build_dir}-fuzz"
    from_sources_options "$fuzz_dir" fuzz
    cmake --preset fuzz -B "$fuzz_dir" "${from_sources[@]}" >/dev/null
    cmake --build "$fuzz_dir" -j "$jobs" --target fuzz_targets
    # Every target runs, whether one before it stopped or not. Each input that stopped one is said
    # with the command that replays it, as it stops and again at the end, and a stop fails the mode.
    stops=()
    for program in "$fuzz_dir"/bin/*_fuzz; do
      name=$(basename "$program" _fuzz)
      mkdir -p "$fuzz_dir/artifacts/$name"
      touch "$fuzz_dir/artifacts/.started"
      fuzz_one "$program" "$seconds" "$fuzz_dir" && continue
      kept=0
      while IFS= read -r input; do
        stops+=("the $name target stopped on $input; from $PWD, replay it with: $program ${fuzz_limits[*]} $input")
        echo "$0: ${stops[-1]}" >&2
        kept=1
      done < <(find "$fuzz_dir/artifacts/$name" -type f -newer "$fuzz_dir/artifacts/.started")
      if ((!kept)); then
        stops+=("the $name target stopped and kept no input: what it printed says why")
        echo "$0: ${stops[-1]}" >&2
      fi
    done
    if ((${#stops[@]})); then
      for said in "${stops[@]}"; do echo "$0: $said" >&2; done
      exit 1
    fi
    ;;
  bench)
    shift
    cmake --preset default -B "$build_dir" -DMEPB_WERROR=$([[ ${WERROR:-0} == 1 ]] && echo ON || echo OFF) >/dev/null
    cmake --build "$build_dir" -j "$jobs" --target codec_bench
    "$build_dir/bin/codec_bench" "$@"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
