# What the tests of build.sh share, sourced with `source_dir` (the tree), `work` (a folder to make
# afresh) and `cmake_bin` set; each test then runs in the tree. build.sh's configure is real (a
# first configure holds only the generator, so it is quick); its builds, ctest, the package check
# and the exported program are stand-ins that record where they ran, in $work/ran, $work/tested
# and, the arguments of each build, $work/built, and the packages checked in $work/checked. `run`
# runs a command (./build.sh ...) with the stand-ins, from a plain environment, in $work/b.
cd "$source_dir"
rm -rf "$work"
mkdir -p "$work/path"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The program the main job runs: it records where it ran and writes the project beside its input.
cat > "$work/outfeed" <<STUB
#!/usr/bin/env bash
echo "\$0" >> "$work/ran"
echo project > "\$(dirname "\$2")/sample.rvt"
STUB
cat > "$work/path/cmake" <<STUB
#!/usr/bin/env bash
if [[ \$1 == --build ]]; then
  echo "\$*" >> "$work/built"
  mkdir -p "\$2/bin"
  cp "$work/outfeed" "\$2/bin/outfeed"
  exit 0
fi
exec "$cmake_bin" "\$@"
STUB
cat > "$work/path/ctest" <<STUB
#!/usr/bin/env bash
echo "\$2" >> "$work/tested"
STUB
# The package check finds every package installed, each built from a source package of its own
# name at version 1.0-1; apt-get fetches nothing and records what it is asked in $work/apt-got,
# and unpacks a source package of that version as an empty folder.
cat > "$work/path/dpkg-query" <<STUB
#!/usr/bin/env bash
echo "\$*" >> "$work/checked"
case \$2 in
  *source:Package*) echo "\$3-source" ;;
  *source:Version*) echo 1.0-1 ;;
  *) echo "install ok installed" ;;
esac
STUB
cat > "$work/path/apt-get" <<STUB
#!/usr/bin/env bash
while [[ \$# -gt 0 && \$1 != source && \$1 != update ]]; do shift; done
echo "\$*" >> "$work/apt-got"
[[ \$1 == source ]] || exit 0
[[ \$2 == *=1.0-1 ]] || { echo "E: Can not find version '\${2#*=}' of package '\${2%=*}'"; exit 100; }
mkdir -p "\${2%=*}-1.0"
STUB
chmod +x "$work/outfeed" "$work/path/"*
run() { env -u SANITIZE -u WERROR PATH="$work/path:$PATH" BUILD_DIR="$work/b" JOBS=1 "$@" > /dev/null; }
