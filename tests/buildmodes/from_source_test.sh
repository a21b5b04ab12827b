#!/usr/bin/env bash
# In a build that builds the parsers from their sources (the sanitized one), each is compiled from
# its source with the sanitizers, and no program loads the installed library in its place.
#   from_source_test.sh BUILD_DIR FILE...   (each FILE a source file that the build is to compile)
set -euo pipefail
build=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
for file in "$@"; do
  # compile_commands.json: each entry's command on the line before its file.
  command=$(grep -B 1 -F -x "  \"file\": \"$file\"" "$build/compile_commands.json" | head -n 1) ||
    fail "the build compiles no $file"
  [[ $command == *-fsanitize=address* && $command != *-fno-sanitize=all* && $command != *-fno-sanitize=address* ]] ||
    fail "$file is compiled without the address sanitizer: $command"
done
for program in kelvane_tests partsmith outfeed; do
  ! ldd "$build/bin/$program" | grep -E 'lib(simdjson|pugixml|utf8proc)\.so' ||
    fail "$program loads the installed library above in place of the one built from its source"
done
