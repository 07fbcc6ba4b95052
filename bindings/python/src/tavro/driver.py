"""Finding and loading the driver library, and the prototypes of its exports."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from pathlib import Path
from typing import Any, Optional

from .errors import DriverNotFoundError

VERSION_BUFFER_SIZE = 505

_ON_WINDOWS = sys.platform == "win32"
# The 32-bit Windows driver and its callback use __stdcall; elsewhere the default convention.
_FUNCTION_TYPE = ctypes.WINFUNCTYPE if _ON_WINDOWS else ctypes.CFUNCTYPE  # type: ignore[attr-defined]
_LIBRARY_TYPE = ctypes.WinDLL if _ON_WINDOWS else ctypes.CDLL  # type: ignore[attr-defined]
_FILE_NAME = "Tavro_OPOS.dll" if _ON_WINDOWS else "libTavro_OPOS.so"
_SYSTEM_NAMES = ["Tavro_OPOS.dll"] if _ON_WINDOWS else ["libTavro_OPOS.so.1", "libTavro_OPOS.so"]

# void callback(const uint8_t* data, int32_t count, int32_t user_value)
CaptureCallback = _FUNCTION_TYPE(None, ctypes.POINTER(ctypes.c_uint8), ctypes.c_int32, ctypes.c_int32)

_PROTOTYPES: dict[str, list[Any]] = {
    "Pay_Open": [ctypes.c_char_p, ctypes.c_char_p],
    "Pay_Close": [],
    "Pay_GetVersion": [ctypes.POINTER(ctypes.c_uint8), ctypes.POINTER(ctypes.c_int32)],
    "Tavro_StartCapture": [CaptureCallback, ctypes.c_int32],
    "Tavro_ExitCapture": [],
    "Tavro_ClearSignature": [],
    "Tavro_GetDroppedPenBytes": [ctypes.POINTER(ctypes.c_uint32)],
}

_loaded: Optional[ctypes.CDLL] = None
_loading = threading.Lock()


def _candidates() -> list[str]:
    """TAVRO_DRIVER alone when it is set, else beside this package, then the system's library path."""
    named = os.environ.get("TAVRO_DRIVER")
    if named:
        return [named]
    places = []
    places.append(str(Path(__file__).resolve().parent / _FILE_NAME))
    places.extend(_SYSTEM_NAMES)
    return places


# Drivers older than the link state and the failure reason lack them.
_OPTIONAL_PROTOTYPES: dict[str, list[Any]] = {
    "Tavro_GetLinkState": [ctypes.POINTER(ctypes.c_int32)],
    "Tavro_GetFailureReason": [
        ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32),
    ],
}

# The export ids Tavro_GetFailureReason takes (TAVRO_EXPORT_... in tavro_opos.h).
_EXPORT_IDS = {
    "Pay_Open": 1,
    "Pay_GetVersion": 2,
    "Pay_Close": 3,
    "Tavro_StartCapture": 4,
    "Tavro_ClearSignature": 5,
    "Tavro_ExitCapture": 6,
    "Tavro_GetDroppedPenBytes": 7,
    "Tavro_GetLinkState": 8,
}
REASON_BUFFER_SIZE = 1024


def failure_reason(library: ctypes.CDLL, export_name: str) -> str:
    """The driver's reason for the last failure of the export, "<code>: <sentence>".

    "" when its last call did not fail, or the driver is too old to give reasons.
    """
    if not hasattr(library, "Tavro_GetFailureReason") or export_name not in _EXPORT_IDS:
        return ""
    reason = ctypes.create_string_buffer(REASON_BUFFER_SIZE)
    length = ctypes.c_int32(0)
    export_id = _EXPORT_IDS[export_name]
    if library.Tavro_GetFailureReason(export_id, reason, REASON_BUFFER_SIZE, ctypes.byref(length)) != 1:
        return ""
    return reason.value.decode("utf-8", errors="replace")


def _declare(library: ctypes.CDLL) -> None:
    for name, arguments in _PROTOTYPES.items():
        _declare_one(getattr(library, name), arguments)
    for name, arguments in _OPTIONAL_PROTOTYPES.items():
        if hasattr(library, name):
            _declare_one(getattr(library, name), arguments)


def _declare_one(function: Any, arguments: list[Any]) -> None:
    function.argtypes = arguments
    function.restype = ctypes.c_uint8


def driver() -> ctypes.CDLL:
    """The driver library, loaded at the first call. Raises DriverNotFoundError."""
    global _loaded
    with _loading:
        if _loaded is None:
            _loaded = _load()
        return _loaded


def _load() -> ctypes.CDLL:
    failures = []
    for place in _candidates():
        try:
            library: ctypes.CDLL = _LIBRARY_TYPE(place)
        except OSError as error:
            failures.append(f"{place}: {error}")
            continue
        try:
            _declare(library)
        except AttributeError as error:
            failures.append(f"{place}: {error}")
            continue
        return library
    raise DriverNotFoundError("no Tavro_OPOS driver found:\n  " + "\n  ".join(failures))
