#!/bin/sh
# Runs jar as UseJava calls it, "jar -cf JAR FILES...", with every entry
# dated DATE: jar takes --date only after its mode.
#   jar_dated.sh DATE JAR_PROGRAM -cf JAR FILES...
set -eu
date=$1 jar=$2 mode=$3
shift 3
exec "$jar" -c --date="$date" "-${mode#-c}" "$@"
