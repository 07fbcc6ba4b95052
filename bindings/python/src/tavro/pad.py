"""The pad: open on a link, version, clear, captures, close."""

from __future__ import annotations

import asyncio
import atexit
import ctypes
import enum
import queue
import threading
from typing import AsyncIterator, Callable, Iterator, Optional, Union

from .capture import Capture, Handler
from .driver import VERSION_BUFFER_SIZE, driver, failure_reason
from .errors import PadBusyError, TavroError, check
from .pen import CaptureItem


class Link(str, enum.Enum):
    """The link the pad is on, named as the driver's configuration names it."""

    USBHID = "USBHID"
    RS232 = "RS232"


class LinkState(enum.IntEnum):
    """The open link's health as the driver reports it."""

    CLOSED = 0  # no connection is open
    UP = 1  # open, and its last read or exchange worked
    FAILED = 2  # open, but its last read or exchange failed: the pad was unplugged or its port went away


# The driver holds one connection a process: the pad that has it, if any.
_open_pad: Optional["Pad"] = None
_open_pad_lock = threading.Lock()
_CAPTURE_ENDED = object()


class Pad:
    """A connection to the pad, open from construction until close() (or the end of a with block).

    Any thread may call any method. Closing ends a running capture and waits for its thread.
    """

    def __init__(self, link: Union[Link, str]) -> None:
        global _open_pad
        self.link = Link(link)
        self._library = driver()
        self._lock = threading.Lock()
        self._capture: Optional[Capture] = None
        self._open = False
        with _open_pad_lock:
            if _open_pad is not None:
                raise PadBusyError("this process has the pad open already; close it first")
            check("Pay_Open", self._library.Pay_Open(b"", self.link.value.encode()), self._reason)
            self._open = True
            _open_pad = self

    def __enter__(self) -> "Pad":
        return self

    def __exit__(self, *_exception: object) -> None:
        self.close()

    def _reason(self, export_name: str) -> str:
        return failure_reason(self._library, export_name)

    @property
    def is_open(self) -> bool:
        return self._open

    def version(self) -> str:
        """The pad's version text. Raises TavroError."""
        text = (ctypes.c_uint8 * VERSION_BUFFER_SIZE)()
        length = ctypes.c_int32(0)
        check("Pay_GetVersion", self._library.Pay_GetVersion(text, ctypes.byref(length)), self._reason)
        return bytes(text[: length.value]).decode("latin-1")

    def clear(self) -> None:
        """Clears the signature shown on the pad, also during a capture. Raises TavroError."""
        check("Tavro_ClearSignature", self._library.Tavro_ClearSignature(), self._reason)

    @property
    def dropped_bytes(self) -> int:
        """Bytes of pen data the driver dropped since it was loaded, as handlers fell too far behind."""
        dropped = ctypes.c_uint32(0)
        result = self._library.Tavro_GetDroppedPenBytes(ctypes.byref(dropped))
        check("Tavro_GetDroppedPenBytes", result, self._reason)
        return dropped.value

    @property
    def link_state(self) -> LinkState:
        """Whether the link's last read or exchange worked; cheap, also during a capture.

        A capture goes on reading when the pad is gone, as it may come back: poll this to end it.
        Raises TavroError with code 0 for a driver without Tavro_GetLinkState.
        """
        if not hasattr(self._library, "Tavro_GetLinkState"):
            raise TavroError("Tavro_GetLinkState", 0)
        state = ctypes.c_int32(0)
        check("Tavro_GetLinkState", self._library.Tavro_GetLinkState(ctypes.byref(state)), self._reason)
        return LinkState(state.value)

    def start_capture(self, handler: Handler) -> Capture:
        """Starts a capture on a thread of the library and returns at once.

        handler gets each Point and PadEvent on the capture's thread. A capture already running
        is ended first, as the driver does. End it with Capture.exit(), exit_capture() or close().
        """
        return self._start(handler, None)

    def capture(self, timeout: Optional[float] = None) -> Iterator[CaptureItem]:
        """The capture's points and pad events as they come, for a for loop.

        The loop stops when the capture ends (exit_capture() or close() from another thread), or
        when nothing came for timeout seconds; leaving the loop ends the capture. Raises
        TavroError when the pad refuses the start.
        """
        items: queue.Queue[object] = queue.Queue()
        running = self._start(items.put, lambda: items.put(_CAPTURE_ENDED))
        try:
            while True:
                try:
                    item = items.get(timeout=timeout)
                except queue.Empty:
                    return
                if item is _CAPTURE_ENDED:
                    return
                yield item  # type: ignore[misc]
        finally:
            running.exit()
            running.join()

    async def capture_async(self, timeout: Optional[float] = None) -> AsyncIterator[CaptureItem]:
        """The capture's points and pad events for an async for loop, as capture() gives them.

        The items reach the running event loop from the capture's thread; ending the capture
        (which waits for the pad's answer) runs in the loop's default executor. Leaving the loop
        ends the capture once the generator is closed: at once inside
        contextlib.aclosing(pad.capture_async()), else when the event loop finalises it.
        """
        loop = asyncio.get_running_loop()
        items: asyncio.Queue[object] = asyncio.Queue()

        def put(item: object) -> None:
            loop.call_soon_threadsafe(items.put_nowait, item)

        running = self._start(put, lambda: put(_CAPTURE_ENDED))
        try:
            while True:
                try:
                    item = await asyncio.wait_for(items.get(), timeout)
                except asyncio.TimeoutError:
                    return
                if item is _CAPTURE_ENDED:
                    return
                yield item  # type: ignore[misc]
        finally:
            await loop.run_in_executor(None, running.exit)
            await loop.run_in_executor(None, running.join)

    def exit_capture(self) -> None:
        """Tells the pad to stop and ends the running capture. Raises TavroError."""
        with self._lock:
            running = self._capture
        if running is not None:
            running.exit()
        else:
            check("Tavro_ExitCapture", self._library.Tavro_ExitCapture(), self._reason)

    def close(self) -> None:
        """Ends a running capture, waits for its thread (unless called from it) and closes."""
        global _open_pad
        with self._lock:
            if not self._open:
                return
            self._open = False
            running = self._capture
            if running is not None:
                running._mark_ending()
            self._library.Pay_Close()
        if running is not None and not running.on_capture_thread():
            running._wait_ended()
        with _open_pad_lock:
            if _open_pad is self:
                _open_pad = None

    def _start(self, handler: Handler, ended: Optional[Callable[[], None]]) -> Capture:
        with self._lock:
            if not self._open:
                raise TavroError("Tavro_StartCapture", 201)
            if self._capture is not None:
                self._capture._mark_ending()
            self._capture = Capture(self._library, handler, ended)
            self._capture._start()
            return self._capture


@atexit.register
def _close_at_exit() -> None:
    """A capture thread still running at the interpreter's end is ended while Python can still call it."""
    pad = _open_pad
    if pad is not None:
        pad.close()
