#!/bin/sh
# The guest's first process (init= on the kernel's command line): mounts what
# a program needs, the host's work folder (9p tag "jc", writable) at /jc, and
# runs the script the host left there as /jc/run.sh with its output in
# /jc/guest.log; then the guest powers off. No init system runs: nothing else
# is started.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -t proc proc /proc 2>/dev/null
mount -t sysfs sysfs /sys 2>/dev/null
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mount -o remount,rw /
hostname jc-guest
ip link set lo up 2>/dev/null
modprobe -a 9pnet_virtio 9p overlay
mkdir -p /jc
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 jc /jc; then
  echo "jc-guest: started $(cut -d' ' -f1 /proc/uptime) s after boot" >/dev/console
  HOME=/root sh /jc/run.sh >/jc/guest.log 2>&1
  echo "$?" >/jc/run.status
else
  echo "jc-guest: the host's folder cannot be mounted" >/dev/console
fi
sync
# Power off (qemu then ends); if that does not happen, the kernel's panic on
# init's end does it (the guest runs with panic=1 and qemu with -no-reboot).
echo o >/proc/sysrq-trigger
sleep 10
