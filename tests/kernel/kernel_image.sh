# shellcheck shell=bash
# Sourced by the scripts that boot a test machine: finds the Debian cloud
# kernel, downloads it once into a cache, and keeps vmlinuz, its config and
# the modules asked for, uncompressed.
#
# Needs: cache_dir, and fail_or_skip MESSAGE from the sourcing script.
# After use_kernel MODULE...: kernel is the directory with vmlinuz, config
# and modules/MODULE.ko, and package names it.

# The versioned package linux-image-cloud-amd64 points at today.
kernel_package() {
  apt-cache depends linux-image-cloud-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

# True when CACHE_DIR/PACKAGE holds the kernel and every module asked for.
kernel_cached() {
  local target=$1 module
  shift
  [ -f "$target/vmlinuz" ] || return 1
  for module in "$@"; do
    [ -f "$target/modules/$module.ko" ] || return 1
  done
}

# Fetches the package and keeps the kernel and the modules in
# CACHE_DIR/PACKAGE; a version that has them all already is reused.
fetch_kernel() {
  local package=$1 target="$cache_dir/$1"
  shift
  kernel_cached "$target" "$@" && return 0
  local download
  download=$(mktemp -d "$cache_dir/download.XXXXXX")
  if ! (cd "$download" && apt-get download -q "$package" >/dev/null 2>"$download/apt.log"); then
    cat "$download/apt.log" >&2
    rm -rf "$download"
    return 1
  fi
  local patterns=('./boot/vmlinuz-*' './boot/config-*') module file
  for module in "$@"; do
    patterns+=("*/$module.ko*")
  done
  mkdir -p "$download/tree" "$download/kernel/modules"
  dpkg-deb --fsys-tarfile "$download"/*.deb | tar -x -C "$download/tree" --wildcards "${patterns[@]}"
  cp "$download"/tree/boot/vmlinuz-* "$download/kernel/vmlinuz"
  cp "$download"/tree/boot/config-* "$download/kernel/config"
  for module in "$@"; do
    file=$(find "$download/tree" -name "$module.ko*" | head -n 1)
    [ -n "$file" ] || { echo "$package lacks the module $module" >&2; rm -rf "$download"; return 1; }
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

# Missing or stale package lists: read them anew once, where we may.
refresh_package_lists() {
  [ "$(id -u)" -eq 0 ] && apt-get update -qq >/dev/null 2>&1
}

# Sets kernel and package, fetching the kernel and the modules when needed.
use_kernel() {
  mkdir -p "$cache_dir"
  package=$(kernel_package) || true
  if [ -z "$package" ] && refresh_package_lists; then
    package=$(kernel_package) || true
  fi
  if [ -z "$package" ]; then
    package=$(find "$cache_dir" -mindepth 1 -maxdepth 1 -name 'linux-image-*' -printf '%f\n' | sort -V | tail -n 1)
    [ -n "$package" ] || fail_or_skip "cannot resolve linux-image-cloud-amd64 (apt lists missing?)"
  fi
  if ! fetch_kernel "$package" "$@"; then
    refresh_package_lists && package=$(kernel_package) && fetch_kernel "$package" "$@" ||
      fail_or_skip "cannot download $package"
  fi
  kernel="$cache_dir/$package"
}

# Fails unless each OPTION=VALUE line is in the kernel's config.
check_config() {
  local option
  for option in "$@"; do
    grep -qx "$option" "$kernel/config" || { echo "kernel config lacks $option" >&2; return 1; }
  done
}
