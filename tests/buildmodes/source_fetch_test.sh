#!/usr/bin/env bash
# The sanitized build fetches the parsers' sources through lists of source packages made from the
# system's lists of packages, wherever apt says they are (APT_CONFIG here): each deb line a deb-src
# line, each deb822 entry's Types deb-src, whatever the letter case of its field names. A list that
# holds no source packages fails apt's update and keeps nothing from being fetched; a source that
# cannot be fetched, or that unpacks no folder, ends the run before anything is configured, one
# that cannot be fetched said with the way out (of the fuzz build too). A folder of a library's
# source that lacks its files is refused at the configure. apt-get is a stand-in (stubs.sh's,
# before which one here copies the lists it is given and fails as a case says).
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
etc=$work/etc-apt
mkdir -p "$etc/sources.list.d" "$etc/apt.conf.d" "$work/fetch"
printf 'Dir::Etc "%s/";\n' "$etc" > "$work/apt.conf"
printf '%s\n' "deb http://a.example/debian bookworm main" "# deb http://x.example/debian bookworm main" \
  "deb-src http://b.example/debian bookworm main" > "$etc/sources.list"
printf '%s\n' "deb [arch=amd64] http://c.example/debian bookworm main" > "$etc/sources.list.d/one.list"
printf '%s\n' "Types: deb" "URIs: http://d.example/debian" "Suites: bookworm" "Components: main" "" \
  "Types: deb-src" "URIs: http://e.example/debian" "Suites: bookworm" > "$etc/sources.list.d/two.sources"
printf '%s\n' "types: deb deb-src" "uris: http://f.example/debian" "suites: bookworm" > "$etc/sources.list.d/three.sources"
printf '%s\n' "deb http://g.example/debian bookworm main" > "$etc/sources.list.d/off.list.disabled"
cat > "$work/fetch/apt-get" <<STUB
#!/usr/bin/env bash
for arg; do
  case \$arg in
    Dir::Etc::SourceList=*) cp "\${arg#*=}" "$work/seen.list" ;;
    Dir::Etc::SourceParts=*) rm -rf "$work/seen.d"; cp -r "\${arg#*=}" "$work/seen.d" ;;
  esac
done
for step in update source; do
  if [[ " \$* " == *" \$step "* && -e $work/\$step-fails ]]; then echo "E: the \$step fails here"; exit 100; fi
done
[[ " \$* " != *" source "* || ! -e $work/source-unpacks-nothing ]] || exit 0
exec "$work/path/apt-get" "\$@"
STUB
chmod +x "$work/fetch/apt-get"
build() {  # SANITIZE=1 ./build.sh build (or the mode given), its stderr in $work/stderr and its exit code in $code
  rm -rf "$work/b-sanitized" "$work/b-fuzz"
  code=0
  env -u WERROR SANITIZE=1 APT_CONFIG="$work/apt.conf" PATH="$work/fetch:$work/path:$PATH" BUILD_DIR="$work/b" JOBS=1 \
    ./build.sh "${@:-build}" 2> "$work/stderr" > /dev/null || code=$?
}

build
((code == 0)) || fail "SANITIZE=1 ./build.sh build ended with $code: $(cat "$work/stderr")"
[[ $(cat "$work/seen.list") == "deb-src http://a.example/debian bookworm main" ]] ||
  fail "sources.list was made into: $(cat "$work/seen.list")"
[[ $(cat "$work/seen.d/one.list") == "deb-src [arch=amd64] http://c.example/debian bookworm main" ]] ||
  fail "one.list was made into: $(cat "$work/seen.d/one.list")"
[[ $(grep -ci '^types:' "$work/seen.d/two.sources") == 2 && $(grep -c '^Types: deb-src$' "$work/seen.d/two.sources") == 2 ]] ||
  fail "two.sources was made into: $(cat "$work/seen.d/two.sources")"
[[ $(head -n 1 "$work/seen.d/three.sources") == "Types: deb-src" ]] ||
  fail "three.sources was made into: $(cat "$work/seen.d/three.sources")"
[[ $(ls "$work/seen.d") == $'one.list\nthree.sources\ntwo.sources' ]] || fail "the lists made: $(ls "$work/seen.d")"

touch "$work/update-fails"
build
((code == 0)) || fail "a list without source packages kept the build from fetching them: $(cat "$work/stderr")"
rm "$work/update-fails"

# Said with what the fetch needs and the way out where the lists do not reach the sources: CMake's
# options that name folders of them, as the build that failed would have passed them.
touch "$work/source-fails"
why="could not fetch the source of libsimdjson-dev-source 1.0-1, which this build compiles with its sanitizers: apt-get source failed (E: the source fails here)"
needs="apt-get source reads the system's lists of packages as lists of source packages, and needs them to reach an archive of source packages that holds this one. Where they do not, CMake builds the libraries from folders of their sources (cmake/libraries.cmake); from $source_dir"
options="-DMEPB_SIMDJSON_SOURCE=DIR -DMEPB_PUGIXML_SOURCE=DIR -DMEPB_UTF8PROC_SOURCE=DIR, each DIR a folder of that library's source"
for row in "build|sanitized|$work/b-sanitized|" "fuzz 1|fuzz|$work/b-fuzz| --target fuzz_targets"; do
  IFS='|' read -r mode preset folder target <<< "$row"
  # shellcheck disable=SC2086 # the mode and its argument
  build $mode
  ((code == 1)) || fail "$mode: a source that cannot be fetched ended the build with $code"
  said="./build.sh: $why; all that apt-get said is in $folder/sources/libsimdjson-dev/apt. $needs: cmake --preset $preset -B $folder $options, then cmake --build $folder$target"
  [[ $(cat "$work/stderr") == "$said" ]] || fail "$mode: a source that cannot be fetched was said so: $(cat "$work/stderr")"
  [[ ! -e $folder/CMakeCache.txt ]] || fail "$mode: a source that cannot be fetched was configured"
done
rm "$work/source-fails"

touch "$work/source-unpacks-nothing"
build
((code == 1)) || fail "a source that unpacks no folder ended the build with $code"
[[ $(cat "$work/stderr") == "./build.sh: apt-get source libsimdjson-dev-source=1.0-1 unpacked no folder $work/b-sanitized/sources/libsimdjson-dev/libsimdjson-dev-source-1.0 (all that it said is in $work/b-sanitized/sources/libsimdjson-dev/apt/source.log)" ]] ||
  fail "a source that unpacks no folder was said so: $(cat "$work/stderr")"
rm "$work/source-unpacks-nothing"

# A folder named as a library's source that lacks its files.
mkdir -p "$work/project" "$work/empty"
printf '%s\n' "cmake_minimum_required(VERSION 3.25)" "project(p LANGUAGES CXX)" \
  "include($source_dir/cmake/libraries.cmake)" "mepb_libraries()" > "$work/project/CMakeLists.txt"
code=0
"$cmake_bin" -S "$work/project" -B "$work/project/b" -DMEPB_SIMDJSON_SOURCE="$work/empty" > /dev/null 2> "$work/stderr" ||
  code=$?
# CMake breaks the lines of its message.
((code != 0)) && [[ $(tr -s ' \n' ' ' < "$work/stderr") == *"MEPB_SIMDJSON_SOURCE is $work/empty, which holds no singleheader/simdjson.cpp"* ]] ||
  fail "a source folder without the library's files was configured: $(cat "$work/stderr")"
rm -rf "$work"
