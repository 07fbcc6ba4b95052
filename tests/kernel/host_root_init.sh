#!/bin/busybox sh
# shellcheck shell=dash
# The /init of a test machine that runs the host's own programs: loads the
# modules listed in /modules/order, mounts the host's root, shared over
# virtiofs, read-only under a tmpfs that takes the machine's writes, and
# hands over to the stage script named by TAVRO_GUEST_STAGE, with the job
# file TAVRO_GUEST_JOB (both kernel parameters).

/bin/busybox mkdir -p /proc /sys /dev /host /rw /newroot
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

fail() {
    echo "KERNEL-TESTS: FAIL ($1)"
    poweroff -f
}

while read -r module; do
    insmod "/modules/$module.ko" || fail "insmod $module"
done </modules/order

mount -t virtiofs -o ro hostroot /host || fail "mount the host's root"
mount -t tmpfs tmpfs /rw || fail "mount the tmpfs"
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/host,upperdir=/rw/upper,workdir=/rw/work overlay /newroot ||
    fail "mount the overlay"
[ -r "/newroot$TAVRO_GUEST_STAGE" ] || fail "no stage script $TAVRO_GUEST_STAGE"
umount /dev /sys /proc
exec switch_root /newroot /bin/bash "$TAVRO_GUEST_STAGE" "$TAVRO_GUEST_JOB"
