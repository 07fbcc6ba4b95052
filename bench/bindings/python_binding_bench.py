#!/usr/bin/env python3
"""The latency the Python package adds between the driver's callback and the caller's handler.

At 200 reports a second from the paced stand-in driver: median and p99 from the moment the
driver calls the callback to the handler, for pad.start_capture(handler) and for the for loop
of pad.capture(). Prints; not a test.

usage: python_binding_bench.py PACED_DRIVER [REPORTS]   (default 2000 reports, 10 s each)
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
import time


def percentiles(latencies_ns: list[int]) -> tuple[float, float]:
    ordered = sorted(latencies_ns)
    return ordered[len(ordered) // 2] / 1000.0, ordered[len(ordered) * 99 // 100] / 1000.0


def report(what: str, latencies_ns: list[int]) -> None:
    median_us, p99_us = percentiles(latencies_ns)
    print(f"{what:<34} median {median_us:8.2f} us   p99 {p99_us:8.2f} us   ({len(latencies_ns)} reports at 200/s)")


def main() -> int:
    os.environ["TAVRO_DRIVER"] = sys.argv[1]
    reports = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    import tavro

    last_callback_ns = tavro.driver().TavroBench_LastCallbackNs
    last_callback_ns.restype = ctypes.c_int64
    last_callback_ns.argtypes = []

    with tavro.Pad(tavro.Link.USBHID) as pad:
        latencies: list[int] = []
        full = threading.Event()

        def handler(_item: tavro.CaptureItem) -> None:
            latencies.append(time.monotonic_ns() - last_callback_ns())
            if len(latencies) == reports:
                full.set()

        with pad.start_capture(handler):
            full.wait()
        report("Python handler (start_capture)", latencies[:reports])

        looped: list[int] = []
        for _item in pad.capture(timeout=5):
            looped.append(time.monotonic_ns() - last_callback_ns())
            if len(looped) == reports:
                break
        report("Python for loop (capture)", looped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
