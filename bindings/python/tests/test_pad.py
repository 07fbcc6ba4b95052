"""The binding against the pad simulator: open, version, clear, captures, their ends, errors."""

from __future__ import annotations

import asyncio
import gc
import json
import os
import subprocess
import sys
import threading
from pathlib import Path
from typing import Callable

import pytest

import tavro

WAIT_SECONDS = 30
SIMULATOR_VERSION = "TAVRO-SIM 1.0"
OPEN_PRINTING_DRIVER_NOT_FOUND = """
import tavro
try:
    tavro.Pad("RS232")
except tavro.DriverNotFoundError as error:
    print(error)
"""


def strokes_of(points: list[tavro.Point]) -> list[list[tuple[int, int]]]:
    """Runs of pen-down positions between pen-ups, as the CLI's JSON holds them."""
    strokes: list[list[tuple[int, int]]] = []
    current: list[tuple[int, int]] = []
    for point in points:
        if point.pen_down:
            current.append((point.x, point.y))
        elif current:
            strokes.append(current)
            current = []
    return strokes + ([current] if current else [])


class Collected:
    """The points a handler got, for the test's thread to wait on."""

    def __init__(self) -> None:
        self.items: list[tavro.CaptureItem] = []
        self.changed = threading.Condition()

    def add(self, item: tavro.CaptureItem) -> None:
        with self.changed:
            self.items.append(item)
            self.changed.notify_all()

    def wait_for(self, count: int) -> list[tavro.CaptureItem]:
        with self.changed:
            assert self.changed.wait_for(lambda: len(self.items) >= count, WAIT_SECONDS), (
                f"{len(self.items)} of {count} items came"
            )
            return list(self.items)


def test_open_version_and_close(pad: tavro.Pad) -> None:
    assert pad.is_open
    assert pad.version() == SIMULATOR_VERSION
    pad.clear()
    assert pad.dropped_bytes == 0
    pad.close()
    assert not pad.is_open
    pad.close()


def test_the_link_state_is_up_while_open_and_closed_after(pad: tavro.Pad) -> None:
    states = [pad.link_state]
    pad.close()
    states.append(pad.link_state)
    assert states == [tavro.LinkState.UP, tavro.LinkState.CLOSED]


def test_commands_after_close_raise_not_open(pad: tavro.Pad) -> None:
    pad.close()
    with pytest.raises(tavro.TavroError) as raised:
        pad.version()
    assert (raised.value.code, raised.value.operation) == (201, "Pay_GetVersion")
    assert raised.value.meaning == "no connection to the pad is open"


def test_with_block_closes_and_the_pad_opens_again(simulated_pad: Callable[[bool], None], link: str) -> None:
    with tavro.Pad(link) as first:
        pass
    assert not first.is_open
    with tavro.Pad(tavro.Link(link)) as second:
        assert second.version() == SIMULATOR_VERSION


def test_a_second_pad_in_the_process_is_refused_while_one_is_open(pad: tavro.Pad, link: str) -> None:
    with pytest.raises(tavro.PadBusyError):
        tavro.Pad(link)
    assert pad.version() == SIMULATOR_VERSION


def test_an_unknown_link_is_refused_before_the_driver_is_called() -> None:
    with pytest.raises(ValueError):
        tavro.Pad("usbhid")


def test_capture_decodes_the_points_the_cli_writes_as_json(
    pad: tavro.Pad, link: str, driver_path: Path, tavro_program: Path, tmp_path: Path
) -> None:
    pad.close()
    written = tmp_path / "signature.json"
    subprocess.run(
        [str(tavro_program), "capture", "--link", link, "--driver", str(driver_path), "--idle", "1",
         "--seconds", str(WAIT_SECONDS), "--json", str(written)],
        check=True, stdout=subprocess.DEVNULL, timeout=WAIT_SECONDS * 2,
    )
    strokes = json.loads(written.read_text())["strokes"]
    expected = [[(point[0], point[1]) for point in stroke["points"]] for stroke in strokes]
    assert expected, "the CLI captured no strokes"

    points: list[tavro.Point] = []
    with tavro.Pad(link) as again:
        pen_ups = 0
        for item in again.capture(timeout=WAIT_SECONDS):
            assert isinstance(item, tavro.Point)
            points.append(item)
            pen_ups += 0 if item.pen_down else 1
            if pen_ups == len(expected):
                break
    assert strokes_of(points) == expected
    times = [point.received for point in points]
    assert times == sorted(times)


def test_clear_during_a_capture(pad: tavro.Pad) -> None:
    collected = Collected()
    capture = pad.start_capture(collected.add)
    collected.wait_for(1)
    pad.clear()
    assert pad.version() == SIMULATOR_VERSION
    capture.exit()
    capture.join(WAIT_SECONDS)


def test_exit_from_another_thread_ends_the_capture(pad: tavro.Pad) -> None:
    collected = Collected()
    capture = pad.start_capture(collected.add)
    collected.wait_for(20)
    threading.Thread(target=pad.exit_capture).start()
    capture.join(WAIT_SECONDS)
    assert not capture.running
    assert pad.version() == SIMULATOR_VERSION


def test_exit_from_the_handler_ends_the_capture(pad: tavro.Pad) -> None:
    collected = Collected()
    running: list[tavro.Capture] = []
    started = threading.Event()

    def handler(item: tavro.CaptureItem) -> None:
        collected.add(item)
        started.wait()
        if len(collected.items) == 10:
            running[0].exit()

    running.append(pad.start_capture(handler))
    started.set()
    running[0].join(WAIT_SECONDS)
    assert len(collected.items) >= 10
    assert pad.version() == SIMULATOR_VERSION


def test_close_during_a_capture_ends_it_and_its_thread(pad: tavro.Pad) -> None:
    collected = Collected()
    capture = pad.start_capture(collected.add)
    collected.wait_for(5)
    pad.close()
    assert not capture.running
    capture.join(0)


def test_close_from_the_handler_ends_the_capture_and_closes(pad: tavro.Pad) -> None:
    collected = Collected()

    def handler(item: tavro.CaptureItem) -> None:
        collected.add(item)
        if len(collected.items) == 5:
            pad.close()

    capture = pad.start_capture(handler)
    capture.join(WAIT_SECONDS)
    assert len(collected.wait_for(5)) >= 5
    assert not pad.is_open


def test_close_from_another_thread_ends_the_loop(pad: tavro.Pad) -> None:
    seen = 0
    for _item in pad.capture(timeout=WAIT_SECONDS):
        seen += 1
        if seen == 20:
            threading.Thread(target=pad.close).start()
    assert seen >= 20
    assert not pad.is_open


def test_a_handler_that_raises_ends_the_capture_and_join_raises_it(pad: tavro.Pad) -> None:
    def handler(_item: tavro.CaptureItem) -> None:
        raise LookupError("from the handler")

    capture = pad.start_capture(handler)
    with pytest.raises(LookupError, match="from the handler"):
        capture.join(WAIT_SECONDS)
    assert pad.version() == SIMULATOR_VERSION


def test_the_callback_lives_through_collections_during_the_capture(pad: tavro.Pad) -> None:
    collected = Collected()
    pad.start_capture(lambda item: collected.add(item))
    stop = threading.Event()

    def collect_garbage() -> None:
        while not stop.is_set():
            gc.collect()

    collector = threading.Thread(target=collect_garbage)
    collector.start()
    try:
        items = collected.wait_for(200)
    finally:
        stop.set()
        collector.join()
    pad.exit_capture()
    first_stroke = strokes_of([item for item in items if isinstance(item, tavro.Point)])[0]
    assert len(first_stroke) > 50


@pytest.mark.parametrize(
    ("command", "operation", "code", "refusal"),
    [
        (lambda pad: pad.clear(), "Tavro_ClearSignature", 100, "EC"),
        (lambda pad: list(pad.capture(timeout=WAIT_SECONDS)), "Tavro_StartCapture", 99, "E1"),
    ],
    ids=["clear", "capture"],
)
def test_a_refusal_is_raised_with_its_code(
    simulated_pad: Callable[[bool], None],
    link: str,
    command: Callable[[tavro.Pad], object],
    operation: str,
    code: int,
    refusal: str,
) -> None:
    simulated_pad(True)
    with tavro.Pad(link) as pad:
        with pytest.raises(tavro.TavroError) as raised:
            command(pad)
        assert (raised.value.operation, raised.value.code) == (operation, code)
        assert refusal in raised.value.meaning
        assert pad.version() == SIMULATOR_VERSION


def _version_after_close(pad: tavro.Pad) -> object:
    pad.close()
    return pad.version()


@pytest.mark.parametrize(
    ("command", "reason_code"),
    [
        (lambda pad: pad.clear(), "pad_refused"),
        (lambda pad: list(pad.capture(timeout=WAIT_SECONDS)), "pad_refused"),
        (_version_after_close, "not_open"),
    ],
    ids=["refused clear", "refused start", "version after close"],
)
def test_a_failure_carries_the_drivers_reason(
    simulated_pad: Callable[[bool], None], link: str, command: Callable[[tavro.Pad], object], reason_code: str
) -> None:
    simulated_pad(True)
    with tavro.Pad(link) as pad:
        with pytest.raises(tavro.TavroError) as raised:
            command(pad)
        assert raised.value.reason_code == reason_code
        assert raised.value.reason.startswith(f"{reason_code}: ")
        assert str(raised.value).endswith(f"; {raised.value.reason}")


def test_a_driver_that_is_not_there_is_named(tmp_path: Path) -> None:
    missing = tmp_path / "libTavro_OPOS.so"
    program = OPEN_PRINTING_DRIVER_NOT_FOUND
    result = subprocess.run(
        [sys.executable, "-c", program], env={**os.environ, "TAVRO_DRIVER": str(missing)},
        capture_output=True, text=True, check=True,
    )
    assert str(missing) in result.stdout


def test_the_example_writes_the_signature_as_json(
    simulated_pad: Callable[[bool], None], tmp_path: Path, link: str
) -> None:
    example = Path(__file__).resolve().parents[3] / "examples" / "python" / "capture_signature.py"
    written = tmp_path / "example.json"
    result = subprocess.run(
        [sys.executable, str(example), link, str(written)], env=dict(os.environ), capture_output=True, text=True,
        check=True, timeout=WAIT_SECONDS * 2,
    )
    strokes = json.loads(written.read_text())["strokes"]
    assert strokes, result.stdout
    assert all(0 <= point[axis] <= 1023 for stroke in strokes for point in stroke for axis in ("x", "y"))
    assert f"in {len(strokes)} strokes written to" in result.stdout


def test_an_async_for_loop_takes_the_points_and_leaving_it_ends_the_capture(pad: tavro.Pad) -> None:
    async def first_points(count: int) -> list[tavro.CaptureItem]:
        taken: list[tavro.CaptureItem] = []
        async for item in pad.capture_async(timeout=WAIT_SECONDS):
            taken.append(item)
            if len(taken) == count:
                break
        return taken

    points = asyncio.run(first_points(20))
    assert len(points) == 20
    assert pad.version() == SIMULATOR_VERSION


def test_an_async_for_loop_raises_a_refused_start(simulated_pad: Callable[[bool], None], link: str) -> None:
    async def take_all(pad: tavro.Pad) -> None:
        async for _item in pad.capture_async(timeout=WAIT_SECONDS):
            pass

    simulated_pad(True)
    with tavro.Pad(link) as pad:
        with pytest.raises(tavro.TavroError) as raised:
            asyncio.run(take_all(pad))
        assert raised.value.code == 99
