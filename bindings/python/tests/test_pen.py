"""Decoding the driver's blocks of pen data, without a driver."""

from __future__ import annotations

import pytest

from tavro import PadEvent, Point, decode_block

RECEIVED = 12.5


@pytest.mark.parametrize(
    ("block", "expected"),
    [
        ("90 2D 15 40 00", [Point(661, 704, True, RECEIVED)]),
        ("90 1A 05 33 00", [Point(389, 307, True, RECEIVED)]),
        ("90 3F 7F 7F 00", [Point(1023, 1023, True, RECEIVED)]),
        ("90 FF FF FF FF", [Point(1023, 1023, True, RECEIVED)]),
        ("80 FF FF FF FF", [Point(-1, -1, False, RECEIVED)]),
        ("80 00 00 00 00 90 1A 05 33 00", [Point(-1, -1, False, RECEIVED), Point(389, 307, True, RECEIVED)]),
        ("7A 03", [PadEvent(3, RECEIVED)]),
    ],
)
def test_blocks_decode_to_points_and_events(block: str, expected: list[object]) -> None:
    assert decode_block(bytes.fromhex(block), RECEIVED) == expected
