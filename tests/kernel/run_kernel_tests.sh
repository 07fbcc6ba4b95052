#!/usr/bin/env bash
# Boots a Debian kernel under QEMU with uhid and hidraw and runs the given
# test programs inside it, against the real kernel HID stack.
#
# usage: run_kernel_tests.sh CACHE_DIR GUEST_INIT DEBUG_EXIT PROGRAM...
#
# GTEST_FILTER and GTEST_REPEAT, when set, are passed on to the test programs
# in the guest.
#
# The kernel comes from Debian's linux-image-cloud-amd64 and is kept in
# CACHE_DIR by version. When it cannot be had the run fails, unless
# TAVRO_SKIP_KERNEL=1 asks for a skip (exit status 77).
set -euo pipefail

readonly SKIP_STATUS=77
# The guest writes 0x10 to the isa-debug-exit port on success: (0x10 << 1) | 1.
readonly PASS_STATUS=33
readonly BOOT_TIMEOUT_S=${TAVRO_KERNEL_BOOT_TIMEOUT:-180}
readonly MODULES=(hid hid-generic uhid)

cache_dir=$1
guest_init=$2
debug_exit=$3
shift 3
programs=("$@")

fail_or_skip() {
  echo "run_kernel_tests: $1" >&2
  if [ "${TAVRO_SKIP_KERNEL:-0}" = 1 ]; then
    echo "run_kernel_tests: skipped (TAVRO_SKIP_KERNEL=1)" >&2
    exit "$SKIP_STATUS"
  fi
  exit 1
}

# shellcheck source=kernel_image.sh
source "$(dirname "$0")/kernel_image.sh"

# Copies a program and the shared libraries it loads to the same paths
# under root.
install_with_libraries() {
  local program=$1 root=$2 destination=$3 library
  install -D -m 755 "$program" "$root/$destination"
  for library in $(ldd "$program" | awk '/=> \// { print $3 } /^[ \t]*\// { print $1 }'); do
    [ -e "$root$library" ] || install -D -m 755 "$(readlink -f "$library")" "$root$library"
  done
}

build_initramfs() {
  local kernel=$1 root=$2 output=$3 program module
  mkdir -p "$root/bin" "$root/modules" "$root/tests"
  install -m 755 "$(command -v busybox)" "$root/bin/busybox"
  if ldd "$root/bin/busybox" >/dev/null 2>&1; then
    echo "run_kernel_tests: busybox is not static (install busybox-static)" >&2
    return 1
  fi
  install -m 755 "$guest_init" "$root/init"
  install_with_libraries "$debug_exit" "$root" bin/debug_exit
  for module in "${MODULES[@]}"; do
    install -m 644 "$kernel/modules/$module.ko" "$root/modules/"
  done
  : >"$root/tests/order"
  for program in "${programs[@]}"; do
    install_with_libraries "$program" "$root" "tests/$(basename "$program")"
    basename "$program" >>"$root/tests/order"
  done
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$output"
}

use_kernel "${MODULES[@]}"
check_config CONFIG_HID=m CONFIG_HID_GENERIC=m CONFIG_UHID=m CONFIG_HIDRAW=y || exit 1

work=$(mktemp -d "$cache_dir/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
build_initramfs "$kernel" "$work/root" "$work/initramfs.cpio.gz"

# Parameters the kernel does not know reach /init as environment variables.
append="console=ttyS0 panic=-1 quiet"
for variable in GTEST_FILTER GTEST_REPEAT; do
  [ -n "${!variable:-}" ] && append+=" $variable=${!variable}"
done

echo "run_kernel_tests: booting $package"
status=0
timeout --foreground -k 5 "$BOOT_TIMEOUT_S" qemu-system-x86_64 -accel tcg -nodefaults -display none \
  -serial stdio -no-reboot -m 512 -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio.gz" \
  -append "$append" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  </dev/null >"$work/console.log" 2>&1 || status=$?

if [ "$status" -eq "$PASS_STATUS" ] && grep -q '^KERNEL-TESTS: PASS' "$work/console.log"; then
  tr -d '\r' <"$work/console.log"
  exit 0
fi
echo "run_kernel_tests: QEMU exit status $status (want $PASS_STATUS); console:" >&2
tr -d '\r' <"$work/console.log" >&2
exit 1
