#!/bin/busybox sh
# shellcheck shell=dash
# The virtual machine's /init: brings up the HID stack with uhid, runs the
# test programs listed in /tests/order and ends the machine with the result.

/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp

finish() {
    echo "KERNEL-TESTS: $1"
    /bin/debug_exit "$2"
    poweroff -f
}

# hid carries hidraw; without hid-generic no device gets a hidraw node.
for module in hid hid-generic uhid; do
    insmod "/modules/$module.ko" || finish "FAIL (insmod $module)" 0x20
done
echo "kernel $(uname -r), modules: $(cut -d' ' -f1 /proc/modules | tr '\n' ' ')"

# The console is a terminal, but its log is read as text.
export GTEST_COLOR=no
failed=0
while read -r program; do
    echo "=== $program"
    "/tests/$program" || failed=1
done </tests/order

if [ "$failed" -eq 0 ]; then
    finish PASS 0x10
fi
finish FAIL 0x20
