"""Decoding the pen data a capture delivers: pen points, pen-ups and pad events."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Union

REPORT_LENGTH = 5
PEN_POINT = 0x90
PAD_EVENT = 0x7A


@dataclass(frozen=True)
class Point:
    """One pen report: a position with the pen down, or the pen lifted (x and y are -1 then).

    received is time.monotonic() when the driver handed the report's block over.
    x and y run from 0 to 1023, in the pad's own units.
    """

    x: int
    y: int
    pen_down: bool
    received: float


@dataclass(frozen=True)
class PadEvent:
    """An event the pad reported during a capture (its event byte), received as for Point."""

    code: int
    received: float


CaptureItem = Union[Point, PadEvent]


def decode_block(data: bytes, received: float) -> list[CaptureItem]:
    """One block of pen data from the driver: whole 5-byte reports, or a 2-byte pad event."""
    if len(data) == 2 and data[0] == PAD_EVENT:
        return [PadEvent(data[1], received)]
    items: list[CaptureItem] = []
    for offset in range(0, len(data) - REPORT_LENGTH + 1, REPORT_LENGTH):
        items.append(decode_report(data[offset : offset + REPORT_LENGTH], received))
    return items


def decode_report(report: bytes, received: float) -> Point:
    """A pen point (byte 0 0x90) or the pen lifted (0x80, bytes 1 to 4 hold anything)."""
    if report[0] != PEN_POINT:
        return Point(-1, -1, False, received)
    x = (report[2] & 0x7F) | ((report[1] & 0x38) << 4)
    y = (report[3] & 0x7F) | ((report[1] & 0x07) << 7)
    return Point(x, y, True, received)
