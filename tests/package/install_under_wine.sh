#!/usr/bin/env bash
# The setup program installed, run and uninstalled under Wine, silently, as an
# administrator's script would on a pharmacy PC: made by scripts/package.sh
# from a 64-bit Windows build (the pharmacy's 32-bit setup program cannot run
# where the machine has no 32-bit execution; both come from the same script),
# installed with /S into the build's prefix for windowed programs.
#   - A stand-in of the pharmacy system's folder (C:\TELVARO with its INI file,
#     module folder, crypto module and a README.txt of its own) and a link to
#     it are there first. Every form of a folder in it, given with /D= or found in an
#     earlier install's registry entry, is refused with exit status 2, and the
#     stand-in is left exactly as it was; so is a folder elsewhere that holds
#     a crypto module. The uninstaller, pointed at the module folder (_?=),
#     refuses too and removes nothing.
#   - Installed into its default folder: the program, README, the guide with
#     its pictures and the Start-menu entries are where they belong; the
#     installed program answers --help; the uninstaller (/S) removes its
#     files, Start-menu entries and registry entry, and leaves a file that
#     someone else put into its folder.
#   - A folder given with slashes and ".." that ends outside C:\TELVARO is
#     taken in its normalised form.
# Usage (inside xvfb-run): install_under_wine.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
run="$build/wine-run-gui"
prefix="$build/wineprefix-gui"
setup="$build/jumincheck-setup-x64.exe"
setup_win="Z:$(echo "$setup" | tr / '\\')"
installed="$prefix/drive_c/Program Files/jumincheck"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/jumincheck"
pharmacy="$prefix/drive_c/TELVARO"
elsewhere="$prefix/drive_c/Tools"
key_name='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\jumincheck'
key='Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\jumincheck\]'
work=$(mktemp -d)
failed=0
fail() { echo "FAILED: $*"; failed=1; }
finish() { "$run" --end >/dev/null 2>&1; rm -rf "$work"; }
trap finish EXIT

bash "$source_dir/scripts/package.sh" "$build" "$setup" || { echo "FAILED: the setup program was not made"; exit 1; }
"$run" --prefix-only
# A run that failed halfway leaves nothing for this one to trip on.
link="$prefix/drive_c/PharmacyLink"
rm -rf "$installed" "$menu" "$pharmacy" "$elsewhere" "$link" "$prefix/drive_c/TELVA~1"
"$run" reg delete "$key_name" /f >/dev/null 2>&1

# The pharmacy system's folder as a pharmacy PC has it, and a copy to compare.
mkdir -p "$pharmacy/Dll/HIRAEncryption"
printf '[DATAPATH]\r\nPATH=PHARMACY-PC\r\n' > "$pharmacy/TELVARO.ini"
head -c 4096 /dev/urandom > "$pharmacy/Dll/HIRAEncryption/IndvInfmCrypto.dll"
printf 'the module vendor'"'"'s notes\r\n' > "$pharmacy/Dll/HIRAEncryption/README.txt"
cp -a "$pharmacy" "$work/pharmacy"
# A link to it (on Windows a junction or a symbolic link; Wine follows the
# host's symbolic link).
ln -s TELVARO "$link"
pharmacy_unchanged() {
  diff -r "$work/pharmacy" "$pharmacy" >/dev/null 2>&1
}

# The setup program run as a Windows shell starts it: cmd hands the command
# line over as written (a /D= folder with spaces unquoted, as the installer
# wants it). Prints the exit status.
setup_status() {
  "$run" cmd /c "$setup_win /S $*" >/dev/null 2>&1
  echo $?
}
no_install_anywhere() {
  local found
  found=$(find "$prefix/drive_c" -iname jumincheck.exe -o -iname uninstall.exe | grep -v '/windows/' | head -3)
  [ -z "$found" ] || { echo "$found"; return 1; }
  ! grep -q "$key" "$prefix/system.reg"
}

# The short (8.3) form Wine gives the module folder.
short=$("$run" winepath -s 'C:\TELVARO\Dll\HIRAEncryption' 2>/dev/null | tr -d '\r')
case "$short" in
  *'~'*) ;;
  *) fail "no short form of the module folder: '$short'"; short='C:\TELVARO\Dll\HIRAEncryption' ;;
esac

# Forms of a folder in C:\TELVARO: what is given, and what it shows.
refused_forms=(
  'C:\TELVARO\Dll\HIRAEncryption'         "the module's folder"
  'c:\telvaro\dll\hiraencryption'         "another letter case"
  'C:/TELVARO/Dll/HIRAEncryption'         "forward slashes"
  'C:\TELVARO'                            "the folder itself"
  'c:\Telvaro\'                           "the folder with a trailing backslash"
  'C:\TELVARO\jumincheck'                 "a new folder under it"
  'C:\TELVARO.\Dll'                       "a trailing dot"
  'C:\TELVARO \Dll'                       "a trailing space"
  'C:\TELVARO\Dll\HIRAEncryption. .'      "trailing dots and spaces at the end"
  'C:\Program Files\..\TELVARO\Dll'       "a .. part"
  'C:\TELVARO\.\Dll\.\HIRAEncryption'     ". parts"
  'C:TELVARO\Dll'                         "a path relative to drive C:"
  'C:\\TELVARO\\\Dll'                     "doubled backslashes"
  "$short"                                "the short 8.3 name Wine gives"
  'C:\TELVA~1\Dll'                        "a short form of TELVARO"
  'C:\PharmacyLink\jumincheck'            "a new folder under a link to it"
  '\\?\C:\TELVARO\Dll\HIRAEncryption'     "a \\\\?\\ prefix"
  '\\.\C:\TELVARO\Dll'                    "a \\\\.\\ prefix"
  '\\?\UNC\localhost\C$\TELVARO\Dll'      "a \\\\?\\UNC\\ prefix"
  '\\localhost\C$\TELVARO\Dll'            "a UNC path"
)
for ((i = 0; i < ${#refused_forms[@]}; i += 2)); do
  form=${refused_forms[i]}
  what=${refused_forms[i + 1]}
  status=$(setup_status "/D=$form")
  [ "$status" = 2 ] || fail "/D=$form ($what): exit status $status, not 2"
  pharmacy_unchanged || fail "/D=$form ($what): C:\\TELVARO changed: $(diff -r "$work/pharmacy" "$pharmacy" 2>&1 | head -3)"
  no_install_anywhere >/dev/null || fail "/D=$form ($what): something was installed: $(no_install_anywhere)"
done
echo "refused $((${#refused_forms[@]} / 2)) forms of C:\\TELVARO"

# An earlier install's registry entry naming the module folder.
"$run" reg add "$key_name" /v InstallLocation /d 'C:\TELVARO\Dll\HIRAEncryption' /f >/dev/null 2>&1
status=$(setup_status)
[ "$status" = 2 ] || fail "a registry entry naming the module folder: exit status $status, not 2"
pharmacy_unchanged || fail "a registry entry naming the module folder: C:\\TELVARO changed"
"$run" reg delete "$key_name" /f >/dev/null 2>&1

# A folder elsewhere that holds a crypto module: refused, the module untouched.
mkdir -p "$elsewhere/other"
cp "$pharmacy/Dll/HIRAEncryption/IndvInfmCrypto.dll" "$elsewhere/other/"
status=$(setup_status '/D=C:\Tools\other')
[ "$status" = 2 ] || fail "a folder holding a crypto module: exit status $status, not 2"
[ "$(ls -A "$elsewhere/other")" = IndvInfmCrypto.dll ] || fail "files were added beside a crypto module: $(ls -A "$elsewhere/other")"
cmp -s "$pharmacy/Dll/HIRAEncryption/IndvInfmCrypto.dll" "$elsewhere/other/IndvInfmCrypto.dll" || fail "a crypto module was changed"
echo "refused a registry entry in C:\\TELVARO and a folder holding a crypto module"

# Installed into the default folder.
status=$(setup_status)
[ "$status" = 0 ] || fail "the install ended with status $status"
"$run" --wait
for f in jumincheck.exe README.txt uninstall.exe; do
  [ -f "$installed/$f" ] || fail "$f is not installed in Program Files"
done
[ -f "$menu/jumincheck.lnk" ] || fail "no Start-menu entry"
# The Korean guide, with the Windows window's pictures it shows.
guide="$installed/guide/guide-ko.html"
[ -f "$guide" ] || fail "the guide is not installed"
for picture in $(grep -o 'src="img/[^"]*"' "$guide" 2>/dev/null | sed 's/^src="//; s/"$//'); do
  [ -f "$installed/guide/$picture" ] || fail "the guide's picture $picture is not installed"
done
grep -q 'src="img/win-01-start.png"' "$guide" 2>/dev/null || fail "the guide shows no picture of the window"
[ -f "$menu/사용 안내서.lnk" ] || fail "no Start-menu entry for the guide"
pharmacy_unchanged || fail "C:\\TELVARO changed by the install"
find "$prefix/drive_c" -iname 'IndvInfmCrypto*' | grep -v "^$pharmacy/\|^$elsewhere/" | grep -q . && fail "a crypto module was installed"
grep -q "$key" "$prefix/system.reg" || fail "no uninstall entry in the registry"
cmp -s "$build/bin/jumincheck.exe" "$installed/jumincheck.exe" || fail "the installed program is not the built one"
echo "installed $(cd "$installed" && ls | tr '\n' ' ')"

help=$("$run" 'C:\Program Files\jumincheck\jumincheck.exe' --help 2>&1)
status=$?
[ "$status" = 0 ] || fail "--help ended with status $status"
echo "$help" | grep -q 'audit-customers' || fail "--help did not list the commands: $help"
echo "help-status $status"

# The uninstaller pointed at the module folder removes nothing there.
"$run" 'C:\Program Files\jumincheck\uninstall.exe' /S '_?=C:\TELVARO\Dll\HIRAEncryption' >/dev/null 2>&1
status=$?
[ "$status" = 2 ] || fail "the uninstaller in the module folder: exit status $status, not 2"
pharmacy_unchanged || fail "the uninstaller changed C:\\TELVARO: $(diff -r "$work/pharmacy" "$pharmacy" 2>&1 | head -3)"
grep -q "$key" "$prefix/system.reg" || fail "the uninstaller refused, yet removed the registry entry"

# A file someone else put into the program's folder outlives the uninstall.
printf 'notes\r\n' > "$installed/notes.txt"
"$run" 'C:\Program Files\jumincheck\uninstall.exe' /S
# The uninstaller runs a copy of itself from the temporary folder; wait for it.
"$run" --wait
[ "$(ls -A "$installed" 2>/dev/null)" = notes.txt ] || fail "the folder should hold only notes.txt: $(ls -A "$installed" 2>&1)"
[ -e "$menu" ] && fail "the Start-menu entry is left"
grep -q "$key" "$prefix/system.reg" && fail "the uninstall entry is left in the registry"
pharmacy_unchanged || fail "C:\\TELVARO changed by the uninstall"
rm -rf "$installed"
echo "uninstalled its own files only"

# A folder with slashes and ".." that ends outside C:\TELVARO.
status=$(setup_status '/D=c:/TELVARO/../Tools/jumincheck/')
[ "$status" = 0 ] || fail "/D=c:/TELVARO/../Tools/jumincheck/: exit status $status"
"$run" --wait
[ -f "$elsewhere/jumincheck/jumincheck.exe" ] || fail "not installed in C:\\Tools\\jumincheck: $(ls -A "$elsewhere" 2>&1)"
"$run" 'C:\Tools\jumincheck\uninstall.exe' /S
"$run" --wait
[ -e "$elsewhere/jumincheck" ] && fail "left behind in C:\\Tools\\jumincheck: $(ls -A "$elsewhere/jumincheck")"
pharmacy_unchanged || fail "C:\\TELVARO changed"
rm -rf "$pharmacy" "$elsewhere" "$link"
[ "$failed" = 0 ] && echo "every check passed"
exit "$failed"
