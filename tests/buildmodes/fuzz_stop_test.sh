#!/usr/bin/env bash
# A fuzz target that stops does not keep the others from running: each input that stopped one is
# said with the command that replays it, which stops as the run did (with the run's limits), and the
# mode fails; a stop that kept no input is said so; an input that an earlier run kept is not said
# again. The fuzz build takes the parsers from their sources. The fuzz programs and their build are
# stand-ins (stubs.sh): a stops past the malloc limit, keeping an input; b runs through; c stops
# and keeps none.
set -euo pipefail
source_dir=$1 cmake_bin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stubs.sh"
fuzz_dir=$work/b-fuzz
mkdir -p "$work/fuzz" "$fuzz_dir/artifacts/a"
echo earlier > "$fuzz_dir/artifacts/a/crash-earlier"
touch -d '1 hour ago' "$fuzz_dir/artifacts/a/crash-earlier"
cat > "$work/fuzz-program" <<STUB
#!/usr/bin/env bash
name=\$(basename "\$0" _fuzz)
limited=0
for arg; do [[ \$arg != -malloc_limit_mb=64 ]] || limited=1; done
# Given an input alone, it replays it: a's stops only within the run's limits.
if [[ -f \${!#} ]]; then ((limited)) && exit 1; exit 0; fi
echo "\$name" >> "$work/fuzzed"
case \$name in
  a) for arg; do [[ \$arg == -artifact_prefix=* ]] && echo x > "\${arg#-artifact_prefix=}oom-new"; done; exit 1 ;;
  c) exit 1 ;;
esac
STUB
cat > "$work/fuzz/cmake" <<STUB
#!/usr/bin/env bash
if [[ \$1 == --preset ]]; then echo "\$*" > "$work/configured"; exit 0; fi
mkdir -p "$fuzz_dir/bin"
for name in a b c; do cp "$work/fuzz-program" "$fuzz_dir/bin/\${name}_fuzz"; done
STUB
chmod +x "$work/fuzz-program" "$work/fuzz/cmake"
code=0
env PATH="$work/fuzz:$work/path:$PATH" BUILD_DIR="$work/b" ./build.sh fuzz 1 2> "$work/stderr" > /dev/null || code=$?
for library in SIMDJSON:libsimdjson-dev PUGIXML:libpugixml-dev UTF8PROC:libutf8proc-dev; do
  want="-DMEPB_${library%%:*}_SOURCE=$fuzz_dir/sources/${library#*:}/${library#*:}-source-1.0"
  grep -q -F -- "$want" "$work/configured" || fail "the fuzz build was configured without $want: $(cat "$work/configured")"
done
((code == 1)) || fail "./build.sh fuzz ended with $code after a target stopped: $(cat "$work/stderr")"
[[ $(cat "$work/fuzzed") == $'a\nb\nc' ]] || fail "after a target stopped, the fuzz programs ran so: $(cat "$work/fuzzed")"
replay="$fuzz_dir/bin/a_fuzz -timeout=30 -rss_limit_mb=1536 -malloc_limit_mb=64 $fuzz_dir/artifacts/a/oom-new"
said="./build.sh: the a target stopped on $fuzz_dir/artifacts/a/oom-new; from $source_dir, replay it with: $replay"
[[ $(grep -c -F -x "$said" "$work/stderr") == 2 ]] ||
  fail "a target that stopped was not said as it stopped and at the end: $(cat "$work/stderr")"
! $replay || fail "the replay said, $replay, does not stop as the run did"
[[ $(grep -c -F -x "./build.sh: the c target stopped and kept no input: what it printed says why" "$work/stderr") == 2 ]] ||
  fail "a target that stopped and kept no input was not said so: $(cat "$work/stderr")"
! grep -q crash-earlier "$work/stderr" || fail "an input of an earlier run was said: $(cat "$work/stderr")"
rm -rf "$work"
