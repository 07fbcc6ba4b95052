"""The Tavro signature pad from Python, over the Tavro_OPOS driver library.

    with tavro.Pad(tavro.Link.RS232) as pad:
        print(pad.version())
        for point in pad.capture(timeout=5):
            print(point.x, point.y, point.pen_down)
"""

from .capture import Capture, Handler
from .driver import driver
from .errors import DriverNotFoundError, PadBusyError, TavroError, meaning_of
from .pad import Link, LinkState, Pad
from .pen import CaptureItem, PadEvent, Point, decode_block

__all__ = [
    "Capture",
    "CaptureItem",
    "DriverNotFoundError",
    "Handler",
    "Link",
    "LinkState",
    "Pad",
    "PadBusyError",
    "PadEvent",
    "Point",
    "TavroError",
    "decode_block",
    "driver",
    "meaning_of",
]
