#!/usr/bin/env bash
# The driver library must export exactly the driver functions.
set -euo pipefail
library=$1
expected="Pay_Close Pay_GetVersion Pay_Open Tavro_ClearSignature Tavro_ExitCapture Tavro_GetDroppedPenBytes Tavro_GetFailureReason Tavro_GetLinkState Tavro_StartCapture"
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
echo "exports: $actual"
