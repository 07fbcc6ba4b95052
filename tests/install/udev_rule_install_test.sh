#!/usr/bin/env bash
# Where the install puts the udev rule, for each install prefix, udev
# directory from pkg-config (none: "-") and chosen place (none: "-"), and
# whether it says that udev does not look there. Runs the install's own
# script into a DESTDIR per case.
# Arguments: SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2

rm -rf "$work"
mkdir -p "$work"

# prefix, udevdir, chosen place, where the rule goes, whether udev reads it there
cases=(
  "/usr /lib/udev - /usr/lib/udev/rules.d yes"
  "/usr/local /usr/lib/udev - /usr/lib/udev/rules.d yes"
  "/opt/tavro /lib/udev - /lib/udev/rules.d yes"
  "/usr/local - - /usr/local/lib/udev/rules.d yes"
  "/opt/tavro - - /opt/tavro/lib/udev/rules.d no"
  "/opt/tavro /lib/udev /etc/udev/rules.d /etc/udev/rules.d yes"
  "/opt/tavro /lib/udev share/tavro/udev /opt/tavro/share/tavro/udev no"
)
failed=0
for index in "${!cases[@]}"; do
  read -r prefix udevdir chosen expected read_there <<<"${cases[$index]}"
  [ "$udevdir" = - ] && udevdir=
  [ "$chosen" = - ] && chosen=
  root=$work/root$index
  output=$(DESTDIR=$root cmake -DCMAKE_INSTALL_PREFIX="$prefix" -DTAVRO_UDEVDIR="$udevdir" \
    -DTAVRO_UDEV_RULES_DIR="$chosen" -DTAVRO_UDEV_RULE="$source_dir/packaging/linux/70-tavro-pad.rules" \
    -P "$source_dir/cmake/udev_rule_install.cmake")
  installed=$(cd "$root" && find . -type f | sed 's/^\.//')
  said_not_read=no
  [[ "$output" == *"where udev does not look"* ]] && said_not_read=yes
  if [ "$installed" != "$expected/70-tavro-pad.rules" ] || [[ "$output" != *"udev rule: $expected/70-tavro-pad.rules"* ]] ||
    { [ "$read_there" = yes ] && [ "$said_not_read" = yes ]; } || { [ "$read_there" = no ] && [ "$said_not_read" = no ]; }; then
    echo "case '${cases[$index]}': installed '$installed', said:" >&2
    echo "$output" >&2
    failed=1
  fi
done
exit "$failed"
