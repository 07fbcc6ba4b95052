"""The serial link only: another process cannot open the port this one holds."""

from __future__ import annotations

import os
import subprocess
import sys

import tavro

OPEN_IN_ANOTHER_PROCESS = """
import tavro
try:
    tavro.Pad("RS232")
except tavro.TavroError as error:
    print(error.operation, error.code)
"""


def test_a_second_process_cannot_open_the_busy_pad(pad: tavro.Pad) -> None:
    result = subprocess.run(
        [sys.executable, "-c", OPEN_IN_ANOTHER_PROCESS], env=dict(os.environ), capture_output=True, text=True,
        check=True, timeout=30,
    )
    assert result.stdout.split() == ["Pay_Open", "0"]
    assert pad.version() == "TAVRO-SIM 1.0"
