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

# The versioned package linux-image-cloud-amd64 points at today.
kernel_package() {
  apt-cache depends linux-image-cloud-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

# Fetches the package and keeps vmlinuz, its config and the three modules,
# uncompressed, in CACHE_DIR/PACKAGE; a version already there is reused.
fetch_kernel() {
  local package=$1 target="$cache_dir/$1"
  [ -f "$target/vmlinuz" ] && return 0
  local download
  download=$(mktemp -d "$cache_dir/download.XXXXXX")
  if ! (cd "$download" && apt-get download -q "$package" >/dev/null 2>"$download/apt.log"); then
    cat "$download/apt.log" >&2
    rm -rf "$download"
    return 1
  fi
  mkdir -p "$download/tree" "$download/kernel/modules"
  dpkg-deb --fsys-tarfile "$download"/*.deb |
    tar -x -C "$download/tree" --wildcards './boot/vmlinuz-*' './boot/config-*' \
      '*/drivers/hid/hid.ko*' '*/drivers/hid/hid-generic.ko*' '*/drivers/hid/uhid.ko*'
  cp "$download"/tree/boot/vmlinuz-* "$download/kernel/vmlinuz"
  cp "$download"/tree/boot/config-* "$download/kernel/config"
  local module file
  for module in "${MODULES[@]}"; do
    file=$(find "$download/tree" -name "$module.ko*" | head -n 1)
    [ -n "$file" ] || { echo "run_kernel_tests: $module missing from $package" >&2; return 1; }
    case $file in
      *.xz) xz -dc "$file" >"$download/kernel/modules/$module.ko" ;;
      *.zst) zstd -qdc "$file" >"$download/kernel/modules/$module.ko" ;;
      *) cp "$file" "$download/kernel/modules/$module.ko" ;;
    esac
  done
  rm -rf "$target"
  mv "$download/kernel" "$target"
  rm -rf "$download"
}

# The modules must be modules in this kernel; hidraw must be built in.
check_config() {
  local config=$1/config option
  for option in CONFIG_HID=m CONFIG_HID_GENERIC=m CONFIG_UHID=m CONFIG_HIDRAW=y; do
    grep -qx "$option" "$config" || { echo "run_kernel_tests: kernel config lacks $option" >&2; return 1; }
  done
}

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

# Missing or stale package lists: read them anew once, where we may.
refresh_package_lists() {
  [ "$(id -u)" -eq 0 ] && apt-get update -qq >/dev/null 2>&1
}

mkdir -p "$cache_dir"
package=$(kernel_package) || true
if [ -z "$package" ] && refresh_package_lists; then
  package=$(kernel_package) || true
fi
if [ -z "$package" ]; then
  package=$(find "$cache_dir" -mindepth 1 -maxdepth 1 -name 'linux-image-*' -printf '%f\n' | sort -V | tail -n 1)
  [ -n "$package" ] || fail_or_skip "cannot resolve linux-image-cloud-amd64 (apt lists missing?)"
fi
if ! fetch_kernel "$package"; then
  refresh_package_lists && package=$(kernel_package) && fetch_kernel "$package" ||
    fail_or_skip "cannot download $package"
fi
kernel="$cache_dir/$package"
check_config "$kernel"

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
