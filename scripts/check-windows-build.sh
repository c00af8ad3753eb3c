#!/usr/bin/env bash
# Checks what a Windows build made, without running it (a 32-bit Windows
# program cannot run where the machine has no 32-bit execution):
#   - jumincheck.exe and IndvInfmCrypto.dll are programs of the build's
#     architecture;
#   - the module exports exactly the twelve entry points of its contract,
#     under their plain names (no "_name@N" decoration);
#   - neither needs a DLL beside it: every import is one of Windows's own;
#   - in a 32-bit build, the calling convention: each entry point of the
#     module is stdcall, its code returning with "ret N", N the bytes of its
#     arguments under the contract (4 per argument); and the program asks
#     for the entry points by their plain names. (The program's own pointer
#     types are checked by the compiler: cryptomodule/EntryPointAbi.h.)
# Usage: scripts/check-windows-build.sh BUILD_DIR
#        scripts/check-windows-build.sh --module DLL
#          only the calling convention of a 32-bit module, whoever built it:
#          each entry point exported under its plain name (decorated names
#          such as _name@N may stand beside them, with the same N), each
#          returning with "ret N".
set -euo pipefail
cd "$(dirname "$0")/.."
# Entry point:bytes of its arguments, as the contract has them.
CONTRACT="initialize:4 release:4 getErrorCode:8 getErrorMessage:8 encodeBase64:16 decodeBase64:16
encryptDataWithKey:20 decryptDataWithKey:20 encryptDataWithCert:20 decryptDataWithCert:20
setEncryptionPassword:8 setCertViewPolicy:8"
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# The calling convention of a 32-bit module: for each entry point, its plain
# export, and the first return instruction from its address must be "ret N".
# (Read from the code without running it: a stdcall function removes its
# arguments itself; a cdecl one ends in a plain "ret" and leaves them to
# the caller, which for a stdcall caller means a stack off by N bytes.)
check_convention() {
  local dll=$1 dump base name bytes index rva address ret decorated
  dump="$("$OBJDUMP" -p "$dll")"
  base=$((0x$(echo "$dump" | sed -n 's/^ImageBase\s*//p')))
  # "[ n] name" and "[ n] +base[ m] rva Export RVA": n is the same entry.
  local names addresses
  names="$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[\s*\([0-9]*\)\]\s*/\1 /p')"
  addresses="$(echo "$dump" | sed -n '/^Export Address Table --/,/^$/p' |
               sed -n 's/^\s*\[\s*\([0-9]*\)\] +base\[\s*[0-9]*\]\s*\([0-9a-f]*\).*/\1 \2/p')"
  for entry in $CONTRACT; do
    name=${entry%%:*}
    bytes=${entry##*:}
    index="$(echo "$names" | awk -v n="$name" '$2 == n { print $1; exit }')"
    if [ -z "$index" ]; then fail "$dll: $name is not exported under its plain name"; continue; fi
    # A decorated name beside it states the bytes too.
    for decorated in $(echo "$names" | awk -v n="$name" '$2 ~ "^_?" n "@[0-9]+$" { print $2 }'); do
      [ "${decorated##*@}" = "$bytes" ] || fail "$dll: $decorated beside $name, whose arguments take $bytes bytes"
    done
    rva="$(echo "$addresses" | awk -v i="$index" '$1 == i { print $2; exit }')"
    address=$((base + 0x$rva))
    ret="$("$OBJDUMP" -d --no-show-raw-insn --start-address=$address --stop-address=$((address + 0x4000)) "$dll" |
           grep -m1 -E '^\s*[0-9a-f]+:\s+ret[lw]?(\s|$)' || true)"
    if [ -z "$ret" ]; then fail "$dll: $name: no return instruction found"; continue; fi
    ret="$(echo "$ret" | sed -E 's/.*ret[lw]?\s*//')"
    [ "$ret" = "$(printf '$0x%x' "$bytes")" ] ||
      fail "$dll: $name returns with 'ret${ret:+ $ret}', not 'ret $(printf '$0x%x' "$bytes")' (stdcall, $bytes bytes of arguments)"
  done
}

if [ "${1:-}" = --module ]; then
  OBJDUMP=i686-w64-mingw32-objdump
  check_convention "${2:?usage: scripts/check-windows-build.sh --module DLL}"
  [ "$failed" = 0 ] && echo "check-windows-build: $2: stdcall, every entry point under its plain name"
  exit "$failed"
fi

BUILD_DIR="${1:?usage: scripts/check-windows-build.sh BUILD_DIR | --module DLL}"
OBJDUMP="$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$BUILD_DIR/CMakeCache.txt")"
ARCH="$(sed -n 's/^JC_MINGW_ARCH:STRING=//p' "$BUILD_DIR/CMakeCache.txt")"
case "$ARCH" in
  i686) FORMAT=pei-i386 ;;
  x86_64) FORMAT=pei-x86-64 ;;
  *) echo "check-windows-build: $BUILD_DIR is no MinGW build" >&2; exit 2 ;;
esac
EXPECTED_EXPORTS="decodeBase64 decryptDataWithCert decryptDataWithKey encodeBase64 encryptDataWithCert encryptDataWithKey getErrorCode getErrorMessage initialize release setCertViewPolicy setEncryptionPassword"
# The system's own DLLs (matched without regard to case).
SYSTEM_DLLS="kernel32.dll advapi32.dll bcrypt.dll odbc32.dll user32.dll gdi32.dll shell32.dll comctl32.dll comdlg32.dll ole32.dll msvcrt.dll secur32.dll ws2_32.dll"

for file in "$BUILD_DIR/bin/jumincheck.exe" "$BUILD_DIR/bin/IndvInfmCrypto.dll"; do
  if [ ! -f "$file" ]; then fail "$file is missing"; continue; fi
  format="$("$OBJDUMP" -f "$file" | sed -n 's/.*file format //p')"
  [ "$format" = "$FORMAT" ] || fail "$file is $format, not $FORMAT"
  for dll in $("$OBJDUMP" -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case " $SYSTEM_DLLS " in *" $dll "*) ;; *) fail "$file needs $dll beside it" ;; esac
  done
done

module="$BUILD_DIR/bin/IndvInfmCrypto.dll"
if [ -f "$module" ]; then
  # The name table of the export directory: "[ n] name" lines.
  exports="$("$OBJDUMP" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
             sed -n 's/^\s*\[\s*[0-9]*\]\s*//p' | sort | tr '\n' ' ' | sed 's/ $//')"
  [ "$exports" = "$EXPECTED_EXPORTS" ] || fail "the module exports '$exports', not '$EXPECTED_EXPORTS'"
fi

convention=""
if [ "$ARCH" = i686 ]; then
  [ -f "$module" ] && check_convention "$module"
  # The names the program hands the loader: each plain name as a string of
  # its own in the program, none decorated.
  program="$BUILD_DIR/bin/jumincheck.exe"
  if [ -f "$program" ]; then
    strings_in_program="$("${OBJDUMP%objdump}strings" -a -n 4 "$program")"
    for entry in $CONTRACT; do
      name=${entry%%:*}
      grep -qx "$name" <<<"$strings_in_program" || fail "$program does not ask for $name by its plain name"
      grep -qE "^_?$name@[0-9]+$" <<<"$strings_in_program" && fail "$program asks for a decorated $name"
    done
  fi
  convention=", stdcall entry points returning with their argument bytes"
fi

if [ "$failed" = 0 ]; then echo "check-windows-build: $BUILD_DIR: $FORMAT, twelve plain exports, no DLL beside the program$convention"; fi
exit "$failed"
