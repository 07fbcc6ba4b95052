// The signature page: draws the pen data on the canvas as it arrives and
// drives the pad with the Start, Clear and Done buttons. Loading the page
// only looks at the pad; it takes the pad when the customer presses Start
// (or Clear), so that a page opened behind the shop's back takes nothing.

import { TavroPad } from "/tavro.js";

const PAD_RANGE = 1024;
// As in "tavro capture": a 3-pixel pen on a 512-pixel image.
const PEN_WIDTH_AT_512 = 3;

const canvas = document.getElementById("signature");
const context = canvas.getContext("2d");
const BUTTON_IDS = ["start", "clear", "done", "save-svg", "save-png", "save-json", "reconnect"];
const buttons = Object.fromEntries(BUTTON_IDS.map((id) => [id, document.getElementById(id)]));

let pad = null;
let capturing = false;
// Every stroke so far, in pad coordinates, to draw again after a resize.
let strokes = [];
let penDown = false;

function show(state, text) {
    document.body.dataset.state = state;
    document.getElementById("status-text").textContent = text;
    const connected = pad !== null && state !== "closed";
    buttons.start.disabled = !connected || capturing;
    buttons.done.disabled = !connected || !capturing;
    buttons.clear.disabled = !connected;
    const hasInk = strokes.length > 0;
    for (const format of ["svg", "png", "json"]) {
        buttons[`save-${format}`].disabled = !connected || capturing || !hasInk;
    }
    buttons.reconnect.hidden = connected || state === "connecting";
}

function showCounts() {
    const points = strokes.reduce((sum, stroke) => sum + stroke.length, 0);
    document.getElementById("counts").textContent =
        `${strokes.length} stroke${strokes.length === 1 ? "" : "s"} · ${points} point${points === 1 ? "" : "s"}`;
    document.body.classList.toggle("has-ink", points > 0);
}

function scale() {
    return canvas.width / PAD_RANGE;
}

function prepareCanvas() {
    const size = Math.round(canvas.clientWidth * (window.devicePixelRatio || 1));
    if (size > 0 && size !== canvas.width) {
        canvas.width = size;
        canvas.height = size;
    }
    context.lineWidth = (PEN_WIDTH_AT_512 * canvas.width) / 512;
    context.lineCap = "round";
    context.lineJoin = "round";
    context.strokeStyle = "#000";
}

function drawSegment(from, to) {
    const s = scale();
    context.beginPath();
    context.moveTo(from.x * s, from.y * s);
    context.lineTo(to.x * s, to.y * s);
    context.stroke();
}

function redraw() {
    prepareCanvas();
    context.clearRect(0, 0, canvas.width, canvas.height);
    for (const stroke of strokes) {
        stroke.forEach((point, i) => drawSegment(stroke[Math.max(0, i - 1)], point));
    }
}

function forgetInk() {
    strokes = [];
    penDown = false;
    redraw();
    showCounts();
}

const captureHandlers = {
    onPoints(points) {
        if (!penDown) {
            strokes.push([]);
            penDown = true;
        }
        const stroke = strokes[strokes.length - 1];
        for (const point of points) {
            drawSegment(stroke.length > 0 ? stroke[stroke.length - 1] : point, point);
            stroke.push(point);
        }
        showCounts();
    },
    onPenUp() {
        penDown = false;
    },
    onDropped(count) {
        document.getElementById("hint").textContent = `${count} pen reports were lost: this page fell behind.`;
    },
    onPadGone() {
        show("failed", PAD_GONE_TEXT);
    },
};

const PAD_GONE_TEXT = "The pad was unplugged or stopped answering. Check its cable, then press Start to try again.";
const PAD_NOT_REACHED_TEXT =
    "The pad did not answer. Check that it is plugged in, then press Start to try again. " +
    "If it still does not answer, the service may be set up for another port (tavro devices, tavro config).";

// Why a request failed, for the person at the till.
function failureText(error) {
    if (error.code === "busy") {
        return `The pad is in use by another page (${error.owner}). Close that page, or wait and press Start again.`;
    }
    return error.message;
}

async function start() {
    forgetInk();
    capturing = true;
    show("capturing", "Signing… press Done when finished");
    try {
        await pad.startCapture(captureHandlers);
        capturing = false;
        show("done", strokes.length > 0 ? "Signature captured" : "Capture ended: nothing was drawn");
    } catch (error) {
        capturing = false;
        if (error.code === "busy") {
            show("busy", failureText(error));
        } else if (document.body.dataset.state === "failed") {
            show("failed", document.getElementById("status-text").textContent);
        } else if (error.code !== "closed") {
            show("failed", `The pad did not capture: ${failureText(error)}`);
        }
    }
}

async function clear() {
    try {
        await pad.clear();
        forgetInk();
    } catch (error) {
        if (error.code !== "closed") {
            show(error.code === "busy" ? "busy" : "failed", `The pad did not clear: ${failureText(error)}`);
        }
    }
}

async function done() {
    try {
        await pad.exitCapture();
    } catch (error) {
        show("failed", `The capture did not end: ${failureText(error)}`);
    }
}

const DOWNLOADS = {
    svg: { type: "image/svg+xml", name: "signature.svg" },
    png: { type: "image/png", name: "signature.png" },
    json: { type: "application/json", name: "signature.json" },
};

async function save(format) {
    try {
        const data = await pad.exportSignature(format);
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([data], { type: DOWNLOADS[format].type }));
        link.download = DOWNLOADS[format].name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    } catch (error) {
        show("failed", `The ${format.toUpperCase()} file could not be made: ${failureText(error)}`);
    }
}

async function connect() {
    pad = null;
    capturing = false;
    show("connecting", "Connecting to the pad…");
    try {
        pad = await TavroPad.connect();
    } catch (error) {
        pad = null;
        show("closed", "The pad service cannot be reached. Check that tavro serve runs, then press Connect again.");
        return;
    }
    pad.onClose = () => {
        pad = null;
        capturing = false;
        show("closed", "The connection to the pad service closed. Press Connect again.");
    };
    pad.onReleased = () => {
        forgetInk();
        show("busy", "Another page took the pad while this page was idle. Press Start to take it again.");
    };
    show("connecting", "Checking the pad…");
    try {
        const version = await pad.version();
        document.getElementById("version").textContent = `Pad version: ${version}`;
        show("ready", "Ready: press Start and sign on the pad");
    } catch (error) {
        if (error.code === "busy") {
            show("busy", failureText(error));
        } else if (error.code !== "closed") {
            document.getElementById("version").textContent = `Pad not reached: ${error.message}`;
            show("failed", PAD_NOT_REACHED_TEXT);
        }
    }
}

buttons.start.addEventListener("click", start);
buttons.clear.addEventListener("click", clear);
buttons.done.addEventListener("click", done);
buttons.reconnect.addEventListener("click", connect);
for (const format of Object.keys(DOWNLOADS)) {
    buttons[`save-${format}`].addEventListener("click", () => save(format));
}
new ResizeObserver(redraw).observe(canvas);
showCounts();
connect();
