#!/bin/bash
# The test machine's stage on the host's root (see host_root_init.sh): a
# fresh /dev and /run of its own and no host wine server in /tmp, the pad
# service on the loopback
# interface, and the runs of the job file in turn, Windows programs (.exe)
# under wine, others as they are. Ends the machine with the result.
#
# usage: wine_guest_stage.sh JOB
# The job file sets debug_exit, pad_service, WINEPREFIX and runs, an array
# of "test PROGRAM [ARGUMENT...]" (must pass) and "bench PROGRAM" (prints)
# entries.
set -u

readonly SERVICE_PORT=47611
readonly SERVICE_START_S=10

# shellcheck source=/dev/null
if ! source "$1"; then
    echo "KERNEL-TESTS: FAIL (no job file $1)"
    busybox poweroff -f
fi

finish() {
    echo "KERNEL-TESTS: $1"
    "$debug_exit" "$2"
    busybox poweroff -f
}

# No devtmpfs here: the pad service makes each pad's hidraw node itself, in
# one step, as a device manager would. devtmpfs would make it and then
# change it, which wine's HID bus takes for the device going away.
make_dev() {
    mount -t tmpfs -o mode=755 dev /dev
    local node
    for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0" "uhid 10 239"; do
        # shellcheck disable=SC2086
        set -- $node
        mknod -m 666 "/dev/$1" c "$2" "$3"
    done
    mkdir /dev/pts /dev/shm
    mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts
    ln -s pts/ptmx /dev/ptmx
    mount -t tmpfs shm /dev/shm
    ln -s /proc/self/fd /dev/fd
    ln -s fd/0 /dev/stdin
    ln -s fd/1 /dev/stdout
    ln -s fd/2 /dev/stderr
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
make_dev
# The host's wine servers and sockets must not show through. The rest of
# /tmp stays as the host has it (under the machine's overlay): the build
# tree and the programs may lie there.
wine_server_directory="/tmp/.wine-$(id -u)"
mkdir -p "$wine_server_directory"
mount -t tmpfs wine "$wine_server_directory"
mount -t tmpfs run /run
ip link set lo up || finish "FAIL (no loopback interface)" 0x20
echo "kernel $(uname -r), modules: $(cut -d' ' -f1 /proc/modules | tr '\n' ' ')"

export HOME=/root WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" GTEST_COLOR=no
export WINEPREFIX TAVRO_PAD_SERVICE_PORT=$SERVICE_PORT

"$pad_service" "$SERVICE_PORT" >/run/pad_service.log 2>&1 &
for _ in $(seq $((SERVICE_START_S * 10))); do
    grep -q '^listening' /run/pad_service.log && break
    sleep 0.1
done
grep -q '^listening' /run/pad_service.log || { cat /run/pad_service.log; finish "FAIL (no pad service)" 0x20; }

# One server for every Windows program, and wine's services started before
# the first of them, apart from its output: a service that inherited the
# pipe below would hold it open for as long as it runs.
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1 || finish "FAIL (wine does not start)" 0x20
failed=0
for run in "${runs[@]}"; do
    read -r kind program arguments <<<"$run"
    echo "=== $(basename "$program")"
    start=$EPOCHREALTIME
    # wine's console wraps output in escape codes unless it goes to a pipe.
    # shellcheck disable=SC2086
    case $program in
        *.exe) wine "$program" $arguments 2>&1 | cat; status=${PIPESTATUS[0]} ;;
        *) "$program" $arguments 2>&1 | cat; status=${PIPESTATUS[0]} ;;
    esac
    echo "=== $(basename "$program"): exit status $status after $(awk "BEGIN { print $EPOCHREALTIME - $start }") s"
    if [ "$kind" = test ] && [ "$status" -ne 0 ]; then
        failed=1
    fi
done
if [ -s /run/pad_service.log ]; then
    echo "=== pad service"
    cat /run/pad_service.log
fi

if [ "$failed" -eq 0 ]; then
    finish PASS 0x10
fi
finish FAIL 0x20
