#!/usr/bin/env bash
# Makes, once, the emulated guest in which the 32-bit Windows program and its
# tests run (scripts/test-win32-guest.sh): this machine's kernel runs no
# 32-bit code, an emulated amd64 machine with Debian's own kernel does.
#   1. the guest's root: Debian 12 for amd64 and i386 from Debian's packages
#      (mmdebstrap runs the packages' setup here, natively): 32-bit and 64-bit
#      Wine, the 32-bit ODBC driver manager and FreeTDS, and what the tests
#      need beside them (ctest, a virtual display, Python for the stand-in
#      server, the libraries of the Linux build's stand-in test program);
#   2. Debian's amd64 kernel and its initramfs, taken from that root;
#   3. the root as an ext4 image;
#   4. the guest booted once to make the 32-bit Wine prefixes the tests use
#      (a new 32-bit prefix takes minutes under emulation; each run then uses
#      them in a throw-away copy of the image).
# Every step whose result is there already is skipped, so running it again
# does only what is missing. Each step prints how long it took.
# The cache folder: $JC_GUEST_CACHE, or /var/cache/jumincheck-guest. Needs
# root, mmdebstrap and qemu-system-x86 (scripts/install-windows-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v mmdebstrap >/dev/null || missing+=(mmdebstrap)
command -v qemu-system-x86_64 >/dev/null || missing+=(qemu-system-x86)
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
CACHE="${JC_GUEST_CACHE:-/var/cache/jumincheck-guest}"
NICE=(nice -n "${JC_GUEST_NICE:-15}")
mkdir -p "$CACHE"

step() {  # step NAME COMMAND...: runs and times one step
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

PACKAGES=(
  # The guest's kernel (its initramfs is made as it is installed).
  linux-image-amd64 initramfs-tools kmod
  # Wine: the 32-bit loader runs the programs, the 64-bit side is the server.
  wine wine32:i386 wine64
  # Wine's odbc32 hands the calls to unixODBC and FreeTDS of the program's
  # bitness.
  libodbc2:i386 odbcinst1debian2:i386 tdsodbc:i386 unixodbc:i386
  # The window's tests: a virtual display, the Korean font, the screenshot.
  xvfb xauth fonts-nanum imagemagick
  # mount (not in the essential set), ctest, the network namespaces of the
  # stand-in tests, the stand-in server; the Korean locale Wine runs the
  # tests under.
  mount cmake iproute2 procps python3 locales
  # The Linux build's stand-in test program.
  libodbc2 tdsodbc libsqlite3-0 libssl3 libltdl7
)

# The initramfs holds the modules that reach the root and no more: with
# Debian's default (most modules) it takes minutes to make, twice.
INITRAMFS_MODULES='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d" &&
  echo MODULES=list >"$1/etc/initramfs-tools/conf.d/jc-guest" &&
  printf "%s\n" virtio_pci virtio_blk ext4 >"$1/usr/share/initramfs-tools/modules.d/jc-guest"'

make_root() {
  rm -rf "$CACHE/root.new"
  local include
  include=$(IFS=,; echo "${PACKAGES[*]}")
  "${NICE[@]}" mmdebstrap --mode=root --variant=apt --architectures=amd64,i386 \
    --include="$include" \
    --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
    --essential-hook="$INITRAMFS_MODULES" \
    --customize-hook='copy-in scripts/win32-guest/init.sh /sbin' \
    --customize-hook='mv "$1/sbin/init.sh" "$1/sbin/jc-guest-init"' \
    --customize-hook='chroot "$1" localedef -i ko_KR -f UTF-8 ko_KR.UTF-8' \
    bookworm "$CACHE/root.new" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
  mv "$CACHE/root.new" "$CACHE/root"
}

take_kernel() {
  local kernel initrd
  kernel=$(ls "$CACHE"/root/boot/vmlinuz-* | sort -V | tail -n1)
  initrd=$(ls "$CACHE"/root/boot/initrd.img-* | sort -V | tail -n1)
  cp "$kernel" "$CACHE/vmlinuz.new" && mv "$CACHE/vmlinuz.new" "$CACHE/vmlinuz"
  cp "$initrd" "$CACHE/initrd.img.new" && mv "$CACHE/initrd.img.new" "$CACHE/initrd.img"
}

make_image() {
  # The root's size and 2 GB more for the prefixes and what the tests write.
  local mb
  mb=$(( $(du -sm "$CACHE/root" | cut -f1) + 2048 ))
  rm -f "$CACHE/root.img.new"
  truncate -s "${mb}M" "$CACHE/root.img.new"
  "${NICE[@]}" mkfs.ext4 -q -L jc-guest -d "$CACHE/root" "$CACHE/root.img.new"
  mv "$CACHE/root.img.new" "$CACHE/root.img"
}

make_prefixes() {
  local work
  work=$(mktemp -d)
  cat >"$work/prefixes.sh" <<'GUEST'
set -eu
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export WINELOADER=/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver
dir=/var/lib/jumincheck
rm -rf "$dir" && mkdir -p "$dir"
start=$(cut -d' ' -f1 /proc/uptime)
WINEPREFIX=$dir/wineprefix "$WINELOADER" wineboot -i
WINEPREFIX=$dir/wineprefix "$WINESERVER" -w
touch "$dir/wineprefix/.made"
echo "the 32-bit prefix: from $start s to $(cut -d' ' -f1 /proc/uptime) s after boot"
# The window's prefix: a copy with the Korean font replacements, made as the
# build makes its own.
WINEPREFIX=$dir/wineprefix-gui sh /jc/wine-gui-prefix.sh true "$dir/wineprefix"
echo "the window's prefix: done $(cut -d' ' -f1 /proc/uptime) s after boot"
"$WINELOADER" --version
GUEST
  cp cmake/wine-gui-prefix.sh "$work/"
  local status=0
  bash scripts/win32-guest/boot.sh "$CACHE" "$work" "$work/prefixes.sh" --writable-root --limit "${JC_GUEST_PREFIX_LIMIT:-1800}" || status=$?
  cat "$work/guest.log" 2>/dev/null || true
  if [ "$status" != 0 ] || [ "$(cat "$work/run.status" 2>/dev/null)" != 0 ]; then
    rm -rf "$work"
    echo "the Wine prefixes were not made in the guest" >&2
    return 1
  fi
  rm -rf "$work"
  touch "$CACHE/prefixes.made"
}

total=$SECONDS
[ -d "$CACHE/root" ] || step "the guest's root (mmdebstrap)" make_root
[ -f "$CACHE/vmlinuz" ] && [ -f "$CACHE/initrd.img" ] || step "the kernel and its initramfs" take_kernel
[ -f "$CACHE/root.img" ] || step "the root's ext4 image" make_image
[ -f "$CACHE/prefixes.made" ] || step "the 32-bit Wine prefixes, made in the guest" make_prefixes
echo "the guest is ready in $CACHE ($((SECONDS - total)) s)"
