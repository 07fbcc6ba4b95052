"""The driver's result codes as Python errors."""

from __future__ import annotations

from typing import Callable

RESULT_FAILURE = 0
RESULT_SUCCESS = 1
RESULT_NOT_OPEN = 201
RESULT_CAPTURE_ACTIVE = 205

# The pad's refusal byte behind each refusal code (99 to 110).
_REFUSAL_BYTES = {
    99: "E1",
    100: "EC",
    101: "6A EE",
    102: "C1 ED",
    103: "81",
    104: "E8",
    105: "18",
    106: "19",
    107: "03",
    108: "04",
    109: "05",
    110: "0D",
}

_MEANINGS = {
    RESULT_FAILURE: "failed: the link could not be opened or the pad gave no usable answer",
    RESULT_NOT_OPEN: "no connection to the pad is open",
    RESULT_CAPTURE_ACTIVE: "a capture is running",
}


def meaning_of(code: int) -> str:
    """What a result code of the driver means, in words."""
    if code in _REFUSAL_BYTES:
        return f"the pad refused the command (refusal {_REFUSAL_BYTES[code]})"
    return _MEANINGS.get(code, f"unknown result code {code}")


class TavroError(Exception):
    """A driver call that did not succeed: the call, its result code and what the code means.

    reason is the driver's own reason for the failure, "<code>: <sentence>", read right after
    the call ("" when the driver gives none); reason_code is its code, one of the driver's
    stable words ("config_missing", "port_busy", ...).
    """

    def __init__(self, operation: str, code: int, reason: str = "") -> None:
        self.operation = operation
        self.code = code
        self.meaning = meaning_of(code)
        self.reason = reason
        self.reason_code = reason.partition(":")[0]
        super().__init__(f"{operation}: {self.meaning} (result {code})" + (f"; {reason}" if reason else ""))


class PadBusyError(RuntimeError):
    """This process has a pad open already: the driver holds one connection a process."""


class DriverNotFoundError(OSError):
    """No driver library was found in any of the places looked at."""


def check(operation: str, code: int, reason: Callable[[str], str] = lambda _operation: "") -> None:
    """Raises TavroError, with reason(operation), unless code is RESULT_SUCCESS."""
    if code != RESULT_SUCCESS:
        raise TavroError(operation, code, reason(operation))
