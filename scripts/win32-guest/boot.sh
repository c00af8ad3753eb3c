#!/usr/bin/env bash
# Boots the guest made by scripts/make-win32-guest.sh, runs a script in it and
# waits for the guest to power off.
# Usage: boot.sh CACHE WORK SCRIPT [--writable-root] [--limit SECONDS] [--share DIR]...
#   WORK       a host folder shared with the guest at /jc, writable: the
#              script runs as /jc/run.sh, its output lands in /jc/guest.log
#              and its status in /jc/run.status; the guest's console in
#              WORK/console.log
#   --writable-root  keep what the guest writes to its root (the image);
#              otherwise the guest writes to a throw-away copy
#   --limit    the guest is stopped after so many seconds (status 124)
#   --share    a host folder shown in the guest read-only at the same path,
#              under a writable layer in the guest's memory (what the guest
#              writes there is thrown away with it)
set -euo pipefail
CACHE=$1 WORK=$2 SCRIPT=$3
shift 3
SNAPSHOT=on LIMIT=3600 SHARES=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --writable-root) SNAPSHOT=off ;;
    --limit) LIMIT=$2; shift ;;
    --share) SHARES+=("$(cd "$2" && pwd)"); shift ;;
    *) echo "boot.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

ARGS=()
{
  echo "# Made by scripts/win32-guest/boot.sh: the host's folders, then the script."
  echo "set -e"
  i=0
  for dir in "${SHARES[@]}"; do
    ARGS+=(-virtfs "local,path=$dir,mount_tag=s$i,security_model=none,readonly=on")
    # With a cache: Wine maps the programs into memory, and through the
    # overlay a 9p mount without one gave mapped pages of zeros (every
    # program faulted at its first instruction). The host's folders do not
    # change while the guest runs.
    cat <<MOUNT
mkdir -p /run/jc/s$i/lower /run/jc/s$i/layer '$dir'
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro s$i /run/jc/s$i/lower
mount -t tmpfs tmpfs /run/jc/s$i/layer
mkdir /run/jc/s$i/layer/upper /run/jc/s$i/layer/work
mount -t overlay overlay -o lowerdir=/run/jc/s$i/lower,upperdir=/run/jc/s$i/layer/upper,workdir=/run/jc/s$i/layer/work '$dir'
MOUNT
    i=$((i + 1))
  done
  echo "set +e"
  cat "$SCRIPT"
} >"$WORK/run.sh"
rm -f "$WORK/run.status" "$WORK/guest.log" "$WORK/console.log"

start=$SECONDS
status=0
timeout -k 10 "$LIMIT" nice -n "${JC_GUEST_NICE:-15}" qemu-system-x86_64 \
  -accel tcg,thread=multi -smp "${JC_GUEST_CPUS:-2}" -m "${JC_GUEST_MEMORY:-4096}" \
  -cpu "${JC_GUEST_CPU:-qemu64,+ssse3,+sse4.1,+sse4.2,+popcnt}" \
  -kernel "$CACHE/vmlinuz" -initrd "$CACHE/initrd.img" \
  -append "root=/dev/vda rw init=/sbin/jc-guest-init console=ttyS0 panic=1 noresume ${JC_GUEST_KERNEL_ARGS:-quiet}" \
  -drive "file=$CACHE/root.img,format=raw,if=virtio,snapshot=$SNAPSHOT" \
  -virtfs "local,path=$WORK,mount_tag=jc,security_model=none" "${ARGS[@]}" \
  -nic none -display none -monitor none -serial "file:$WORK/console.log" -no-reboot || status=$?
echo "the guest ran $((SECONDS - start)) s (wall); $(grep -a -o 'jc-guest: started [0-9.]* s after boot' "$WORK/console.log" 2>/dev/null || echo 'its script did not start')"
if [ "$status" = 124 ]; then
  echo "the guest did not finish in $LIMIT s: stopped" >&2
  exit 124
fi
exit "$status"
