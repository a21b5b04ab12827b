#!/usr/bin/env bash
# A fuzz target that stops does not keep the others from running: each input that stopped one is
# said with the command that replays it, and the mode fails; an input that an earlier run kept is
# not said again. The fuzz programs and their build are stand-ins (stubs.sh), the first of which
# keeps an input and stops.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
fuzz_dir=$work/b-fuzz
mkdir -p "$work/fuzz" "$fuzz_dir/artifacts/a"
echo earlier > "$fuzz_dir/artifacts/a/crash-earlier"
touch -d '1 hour ago' "$fuzz_dir/artifacts/a/crash-earlier"
# A stand-in of each fuzz program: it records that it ran; a stops with an input of its own kept.
cat > "$work/fuzz-program" <<STUB
#!/usr/bin/env bash
name=\$(basename "\$0" _fuzz)
echo "\$name" >> "$work/fuzzed"
[[ \$name == a ]] || exit 0
for arg; do [[ \$arg == -artifact_prefix=* ]] && echo x > "\${arg#-artifact_prefix=}crash-new"; done
exit 1
STUB
cat > "$work/fuzz/cmake" <<STUB
#!/usr/bin/env bash
[[ \$1 == --preset ]] && exit 0
mkdir -p "$fuzz_dir/bin"
cp "$work/fuzz-program" "$fuzz_dir/bin/a_fuzz"
cp "$work/fuzz-program" "$fuzz_dir/bin/b_fuzz"
STUB
chmod +x "$work/fuzz-program" "$work/fuzz/cmake"
code=0
env PATH="$work/fuzz:$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh fuzz 1 2> "$work/stderr" > /dev/null || code=$?
((code == 1)) || fail "./build.sh fuzz ended with $code after a target stopped: $(cat "$work/stderr")"
[[ $(cat "$work/fuzzed") == $'a\nb' ]] || fail "after a target stopped, the fuzz programs ran so: $(cat "$work/fuzzed")"
said="./build.sh: the a target stopped on $fuzz_dir/artifacts/a/crash-new; from $source_dir, replay it with: $fuzz_dir/bin/a_fuzz $fuzz_dir/artifacts/a/crash-new"
[[ $(grep -c -F -x "$said" "$work/stderr") == 2 ]] ||
  fail "a target that stopped was not said as it stopped and at the end: $(cat "$work/stderr")"
! grep -q crash-earlier "$work/stderr" || fail "an input of an earlier run was said: $(cat "$work/stderr")"
rm -rf "$work"
