"""A capture that runs on a thread of its own and hands decoded pen data to a handler."""

from __future__ import annotations

import ctypes
import threading
import time
from typing import Callable, Optional

from .driver import CaptureCallback, failure_reason
from .errors import TavroError
from .pen import CaptureItem, decode_block

Handler = Callable[[CaptureItem], None]


class Capture:
    """One capture: Tavro_StartCapture runs on the capture's thread until the capture is ended.

    The handler is called on that thread, once for each point or pad event, in the order the pad
    sent them. A handler that raises ends the capture; join() raises what it raised. The ctypes
    callback object lives as long as this object, which the pad holds until the capture is over,
    so the driver never calls a collected callback.
    """

    def __init__(self, library: ctypes.CDLL, handler: Handler, ended: Optional[Callable[[], None]] = None) -> None:
        self._library = library
        self._handler = handler
        self._ended = ended
        self._callback = CaptureCallback(self._receive)
        self._end_requested = threading.Event()
        self._handler_error: Optional[BaseException] = None
        self._result: Optional[int] = None
        self._start_reason = ""
        self._thread = threading.Thread(target=self._run, name="tavro-capture", daemon=True)
        self.started = time.monotonic()

    def _start(self) -> None:
        self._thread.start()

    def _run(self) -> None:
        try:
            self._result = self._library.Tavro_StartCapture(self._callback, 0)
            if self._result != 1:
                self._start_reason = failure_reason(self._library, "Tavro_StartCapture")
        finally:
            if self._ended is not None:
                self._ended()

    def _receive(self, data: "ctypes._Pointer[ctypes.c_uint8]", count: int, _user_value: int) -> None:
        received = time.monotonic()
        if self._handler_error is not None:
            return
        try:
            for item in decode_block(ctypes.string_at(data, count), received):
                self._handler(item)
        except BaseException as error:  # noqa: B036 - nothing may cross back into the driver
            self._handler_error = error
            self._end_requested.set()
            self._library.Tavro_ExitCapture()

    def _mark_ending(self) -> None:
        self._end_requested.set()

    def _wait_ended(self) -> None:
        self._thread.join()

    @property
    def running(self) -> bool:
        """Whether Tavro_StartCapture has not returned yet."""
        return self._thread.is_alive()

    def on_capture_thread(self) -> bool:
        """Whether the calling thread is this capture's thread (inside the handler)."""
        return threading.current_thread() is self._thread

    def exit(self) -> None:
        """Tells the pad to stop and ends the capture; from any thread, the handler too.

        Does nothing once the capture has been asked to end. The capture ends whatever the pad
        answers; a refusal of the exit raises TavroError.
        """
        if not self.running or self._end_requested.is_set():
            return
        self._end_requested.set()
        code = self._library.Tavro_ExitCapture()
        if code != 1:
            raise TavroError("Tavro_ExitCapture", code, failure_reason(self._library, "Tavro_ExitCapture"))

    def join(self, timeout: Optional[float] = None) -> None:
        """Waits until the capture has ended; raises TimeoutError when it still runs after timeout.

        Raises what the handler raised, or TavroError when the capture ended without being asked
        to (the pad refused the start, or no connection was open).
        """
        if self.on_capture_thread():
            raise RuntimeError("join() from the capture's own handler would wait for itself")
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise TimeoutError("the capture is still running")
        if self._handler_error is not None:
            raise self._handler_error
        if not self._end_requested.is_set() and self._result is not None:
            raise TavroError("Tavro_StartCapture", self._result, self._start_reason)

    def __enter__(self) -> "Capture":
        return self

    def __exit__(self, *_exception: object) -> None:
        self.exit()
        self.join()
