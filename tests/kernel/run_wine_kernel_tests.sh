#!/usr/bin/env bash
# Boots a Debian kernel under QEMU on the host's own root file system, shared
# read-only over virtiofs, and runs test programs inside it against uhid
# pads: Windows programs under wine, others as they are (see
# wine_guest_stage.sh). Nothing here runs on the host kernel.
#
# usage: run_wine_kernel_tests.sh CACHE_DIR WINEPREFIX DEBUG_EXIT PAD_SERVICE RUN...
# RUN: "test PROGRAM" (must pass) or "bench PROGRAM" (prints its figures).
#
# WINEPREFIX is made on the host once, with wine's HID bus set to read
# hidraw without SDL and udevd; the machine writes only to its tmpfs.
# When the kernel cannot be had the run fails, unless TAVRO_SKIP_KERNEL=1
# asks for a skip (exit status 77).
set -euo pipefail

readonly SKIP_STATUS=77
# The guest writes 0x10 to the isa-debug-exit port on success: (0x10 << 1) | 1.
readonly PASS_STATUS=33
readonly BOOT_TIMEOUT_S=${TAVRO_KERNEL_BOOT_TIMEOUT:-500}
readonly MEMORY=1536M
readonly VIRTIOFSD=/usr/lib/qemu/virtiofsd
# In load order: what virtiofs and the overlay need, then the HID stack.
readonly MODULES=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci
  fuse virtiofs overlay hid hid-generic uhid)
readonly WINEBUS_KEY='HKLM\System\CurrentControlSet\Services\winebus'

cache_dir=$(realpath -m "$1")
prefix=$(realpath -m "$2")
debug_exit=$(realpath "$3")
pad_service=$(realpath "$4")
shift 4
runs=("$@")
here=$(cd "$(dirname "$0")" && pwd)

fail_or_skip() {
  echo "run_wine_kernel_tests: $1" >&2
  if [ "${TAVRO_SKIP_KERNEL:-0}" = 1 ]; then
    echo "run_wine_kernel_tests: skipped (TAVRO_SKIP_KERNEL=1)" >&2
    exit "$SKIP_STATUS"
  fi
  exit 1
}

# shellcheck source=kernel_image.sh
source "$here/kernel_image.sh"

[ -x "$VIRTIOFSD" ] || fail_or_skip "no $VIRTIOFSD (QEMU's system package)"
command -v busybox >/dev/null || fail_or_skip "no busybox (install busybox-static)"

# wineboot once per build tree; the stamp says the prefix is whole.
make_prefix() {
  [ -f "$prefix/.tavro-hid-ready" ] && return 0
  rm -rf "$prefix"
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot --init
    wine reg add "$WINEBUS_KEY" /v "Enable SDL" /t REG_DWORD /d 0 /f
    wine reg add "$WINEBUS_KEY" /v DisableUdevd /t REG_DWORD /d 1 /f
    wineserver -w
  ) </dev/null >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; return 1; }
  touch "$prefix/.tavro-hid-ready"
}

build_initramfs() {
  local root=$1 output=$2 module
  mkdir -p "$root/bin" "$root/modules"
  install -m 755 "$(command -v busybox)" "$root/bin/busybox"
  if ldd "$root/bin/busybox" >/dev/null 2>&1; then
    echo "run_wine_kernel_tests: busybox is not static (install busybox-static)" >&2
    return 1
  fi
  install -m 755 "$here/host_root_init.sh" "$root/init"
  for module in "${MODULES[@]}"; do
    install -m 644 "$kernel/modules/$module.ko" "$root/modules/"
    echo "$module" >>"$root/modules/order"
  done
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$output"
}

# What the stage script reads: the programs and where things are.
write_job() {
  {
    printf 'debug_exit=%q\npad_service=%q\nWINEPREFIX=%q\nruns=(' "$debug_exit" "$pad_service" "$prefix"
    printf ' %q' "${runs[@]}"
    printf ' )\n'
  } >"$1"
}

use_kernel "${MODULES[@]}"
check_config CONFIG_HID=m CONFIG_HID_GENERIC=m CONFIG_UHID=m CONFIG_HIDRAW=y CONFIG_VIRTIO_FS=m \
  CONFIG_OVERLAY_FS=m CONFIG_INOTIFY_USER=y || exit 1
make_prefix || exit 1

work=$(mktemp -d "$cache_dir/run.XXXXXX")
virtiofsd_pid=
cleanup() {
  if [ -n "$virtiofsd_pid" ]; then
    kill "$virtiofsd_pid" 2>/dev/null || true
    wait "$virtiofsd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
build_initramfs "$work/root" "$work/initramfs.cpio.gz"
write_job "$work/job"

# chroot, not namespaces: the host may itself be a container.
"$VIRTIOFSD" --socket-path="$work/virtiofs.sock" -o source=/ -o cache=always -o sandbox=chroot \
  >"$work/virtiofsd.log" 2>&1 &
virtiofsd_pid=$!
for _ in $(seq 100); do
  [ -S "$work/virtiofs.sock" ] && break
  sleep 0.05
done
[ -S "$work/virtiofs.sock" ] || { cat "$work/virtiofsd.log" >&2; fail_or_skip "virtiofsd did not start"; }

append="console=ttyS0 panic=-1 quiet TAVRO_GUEST_STAGE=$here/wine_guest_stage.sh TAVRO_GUEST_JOB=$work/job"
echo "run_wine_kernel_tests: booting $package"
status=0
# Emulated, as in the other test machine: KVM on these hosts cannot run the
# kernel. Under TCG, 32-bit wine processes need a CPU model without SMAP.
timeout --foreground -k 5 "$BOOT_TIMEOUT_S" qemu-system-x86_64 -machine accel=tcg -cpu max,-smap -smp 2 \
  -m "$MEMORY" -object memory-backend-memfd,id=memory,size="$MEMORY",share=on -numa node,memdev=memory \
  -chardev socket,id=hostroot,path="$work/virtiofs.sock" -device vhost-user-fs-pci,chardev=hostroot,tag=hostroot \
  -nodefaults -display none -serial stdio -no-reboot -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio.gz" \
  -append "$append" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  </dev/null >"$work/console.log" 2>&1 || status=$?

if [ "$status" -eq "$PASS_STATUS" ] && grep -q '^KERNEL-TESTS: PASS' "$work/console.log"; then
  tr -d '\r' <"$work/console.log"
  exit 0
fi
echo "run_wine_kernel_tests: QEMU exit status $status (want $PASS_STATUS); console:" >&2
tr -d '\r' <"$work/console.log" >&2
echo "run_wine_kernel_tests: virtiofsd:" >&2
cat "$work/virtiofsd.log" >&2
exit 1
