#!/usr/bin/env bash
# The 32-bit calling-convention check (scripts/check-windows-build.sh
# --module) on modules laid out as other toolchains lay them out, each the
# stand-in module of the fixtures compiled here for 32-bit Windows with
# plain compiler commands (no part of this project's build):
#   - stdcall, plain names only: binds, passes;
#   - stdcall, decorated names beside the plain ones (name@N from the
#     linker's alias option; _name@N from a .def file, as a module built
#     with another vendor's tools may carry): binds, passes;
#   - stdcall, decorated names only: the program asks for the plain names,
#     so it would not bind: refused;
#   - cdecl under the plain names: the caller's stack would be off after
#     every call: refused.
# Usage: foreign_modules.sh WORK_DIR
set -u
work=${1:?usage: foreign_modules.sh WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
src="$here/../fixtures/recording_module.c"
check="$source_dir/scripts/check-windows-build.sh"
CC=i686-w64-mingw32-gcc
mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# _name@N aliases of each entry point, N the bytes of its arguments.
def="$work/decorated.def"
{
  echo "EXPORTS"
  for entry in initialize:4 release:4 getErrorCode:8 getErrorMessage:8 encodeBase64:16 decodeBase64:16 \
               encryptDataWithKey:20 decryptDataWithKey:20 encryptDataWithCert:20 decryptDataWithCert:20 \
               setEncryptionPassword:8 setCertViewPolicy:8; do
    name=${entry%%:*}
    bytes=${entry##*:}
    echo "  $name = $name@$bytes"
    echo "  _$name@$bytes = $name@$bytes"
  done
} > "$def"

# name | what the check says ("" when it passes) | compiler and linker
# options (as shell words)
cases=(
  "plain-names"            ""                                 "-Wl,--kill-at"
  "linker-aliases"         ""                                 "-Wl,--add-stdcall-alias"
  "def-file-aliases"       ""                                 "'$def' -Wl,--enable-stdcall-fixup"
  "decorated-names-only"   "not exported under its plain name" ""
  "cdecl-plain-names"      "returns with 'ret', not"          "-U__stdcall '-D__stdcall=__attribute__((__cdecl__))'"
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  name=${cases[i]}
  expected=${cases[i + 1]}
  eval "set -- ${cases[i + 2]}"
  dll="$work/$name.dll"
  if ! "$CC" -O2 -shared -s -o "$dll" "$src" "$@" 2>"$work/$name.log"; then
    fail "$name: not built: $(head -3 "$work/$name.log")"
    continue
  fi
  output=$(bash "$check" --module "$dll" 2>&1)
  status=$?
  if [ -z "$expected" ]; then
    [ "$status" = 0 ] || fail "$name: refused: $output"
  else
    [ "$status" != 0 ] || fail "$name: passed the check"
    grep -qF "$expected" <<<"$output" || fail "$name: the check did not say '$expected': $output"
  fi
  echo "$name: status $status"
done
exit "$failed"
