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


# Drivers older than the link state lack it.
_OPTIONAL_PROTOTYPES: dict[str, list[Any]] = {
    "Tavro_GetLinkState": [ctypes.POINTER(ctypes.c_int32)],
}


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
