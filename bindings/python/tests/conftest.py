"""The pad simulator for the binding's tests, on the link given by --link.

RS232: the real driver, copied into a directory of the session's own, talks to padsim on a
pseudo-terminal; padsim writes the driver's configuration there. USBHID: the driver built over
padsim's simulated HID pads, copied likewise, with the configuration naming one of its pads.
The process loads one driver, so each link runs in a pytest process of its own.
"""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path
from typing import Callable, Iterator

import pytest

CONFIG_FILE_NAME = "cfg_TavroPad_Interface.xml"
SIMULATED_HID_CONFIG = '<Interface><USBHID VID="1a2b" PID="{product}"/></Interface>'
ACCEPTING_PRODUCT = "3c4d"
REFUSING_PRODUCT = "3c4e"
SERIAL_REFUSALS = ["--refuse", "start=E1", "--refuse", "clear=EC"]


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--link", required=True, choices=["RS232", "USBHID"])
    parser.addoption("--padsim", required=True, help="the padsim program")
    parser.addoption("--driver", required=True, help="libTavro_OPOS.so (RS232) or the simulated HID driver")
    parser.addoption("--tavro", required=True, help="the tavro program")


def _existing(config: pytest.Config, option: str) -> Path:
    path = Path(config.getoption(option))
    if not path.is_file():
        raise pytest.UsageError(f"{option} {path}: no such file")
    return path


@pytest.fixture(scope="session")
def link(pytestconfig: pytest.Config) -> str:
    return str(pytestconfig.getoption("--link"))


@pytest.fixture(scope="session")
def tavro_program(pytestconfig: pytest.Config) -> Path:
    return _existing(pytestconfig, "--tavro")


@pytest.fixture(scope="session")
def driver_path(pytestconfig: pytest.Config, tmp_path_factory: pytest.TempPathFactory) -> Path:
    """The driver's copy in a directory of its own, named by TAVRO_DRIVER for the whole session."""
    copy = tmp_path_factory.mktemp("driver") / "libTavro_OPOS.so"
    shutil.copyfile(_existing(pytestconfig, "--driver"), copy)
    os.environ["TAVRO_DRIVER"] = str(copy)
    return copy


class SerialPad:
    """padsim on a pseudo-terminal, with the driver's configuration pointing at it."""

    def __init__(self, padsim: Path, config_directory: Path, options: list[str]) -> None:
        self.process = subprocess.Popen(
            [str(padsim), "--serial", "--baud", "115200", "--write-config", str(config_directory), *options],
            stdout=subprocess.PIPE,
            text=True,
        )
        assert self.process.stdout is not None
        for line in self.process.stdout:
            if line.startswith("padsim: serving on "):
                return
        raise AssertionError("padsim ended without serving")

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def simulated_pad(
    pytestconfig: pytest.Config, link: str, driver_path: Path
) -> Iterator[Callable[[bool], None]]:
    """Call with refusing=True for a pad that refuses the capture's start (E1) and the clear (EC)."""
    padsim = _existing(pytestconfig, "--padsim")
    running: list[SerialPad] = []

    def serve(refusing: bool = False) -> None:
        while running:
            running.pop().stop()
        if link == "RS232":
            running.append(SerialPad(padsim, driver_path.parent, SERIAL_REFUSALS if refusing else []))
        else:
            product = REFUSING_PRODUCT if refusing else ACCEPTING_PRODUCT
            (driver_path.parent / CONFIG_FILE_NAME).write_text(SIMULATED_HID_CONFIG.format(product=product))

    serve()
    yield serve
    while running:
        running.pop().stop()


@pytest.fixture
def pad(simulated_pad: Callable[[bool], None], link: str) -> Iterator["object"]:
    """An open pad on the simulator, closed after the test."""
    import tavro

    with tavro.Pad(link) as opened:
        yield opened
