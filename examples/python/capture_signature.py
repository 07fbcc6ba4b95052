#!/usr/bin/env python3
"""Captures a signature with the tavro package and writes its strokes as JSON.

usage: capture_signature.py [RS232|USBHID] [OUT.json]

The pad sends nothing while the pen is away: the capture ends once nothing has
come for 5 seconds. The driver is found as the package finds it (TAVRO_DRIVER,
beside the package, the system's library path).
"""

import json
import sys

import tavro

QUIET_SECONDS = 5.0


def main() -> int:
    link = sys.argv[1] if len(sys.argv) > 1 else "RS232"
    out = sys.argv[2] if len(sys.argv) > 2 else "signature.json"
    strokes: list[list[dict[str, int]]] = [[]]
    with tavro.Pad(link) as pad:
        print(f"pad {pad.version()} on {link}: sign now")
        for item in pad.capture(timeout=QUIET_SECONDS):
            if isinstance(item, tavro.Point) and item.pen_down:
                strokes[-1].append({"x": item.x, "y": item.y})
            elif isinstance(item, tavro.Point) and strokes[-1]:
                strokes.append([])
        print(f"dropped bytes: {pad.dropped_bytes}")
    strokes = [stroke for stroke in strokes if stroke]
    with open(out, "w", encoding="utf-8") as file:
        json.dump({"pad_range": 1024, "strokes": strokes}, file)
    print(f"{sum(len(stroke) for stroke in strokes)} points in {len(strokes)} strokes written to {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
