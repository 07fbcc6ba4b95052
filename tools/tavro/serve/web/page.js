// The signature page: draws the pen data on the canvas as it arrives and
// drives the pad with the Start, Clear and Done buttons. Loading the page
// only looks at the pad; it takes the pad when the customer presses Start
// (or Clear), so that a page opened behind the shop's back takes nothing.

import { TavroPad } from "/tavro.js";
import { reasonWords } from "/reason_words.js";

const PAD_RANGE = 1024;
// As in "tavro capture": a 3-pixel pen on a 512-pixel image.
const PEN_WIDTH_AT_512 = 3;

const canvas = document.getElementById("signature");
const context = canvas.getContext("2d");
const BUTTON_IDS = ["start", "clear", "done", "reconnect"];
const buttons = Object.fromEntries(BUTTON_IDS.map((id) => [id, document.getElementById(id)]));
// One button save-NAME for each format the service lists, made once it has
// answered.
let downloadButtons = [];

let pad = null;
let capturing = false;
// Set when the service said the pad went away during this capture.
let padGone = false;
// Every stroke so far, in pad coordinates, to draw again after a resize.
let strokes = [];
let penDown = false;

// reason: the driver's reason for a failure, shown under "Details".
function show(state, status, advice = "", reason = "") {
    document.body.dataset.state = state;
    document.getElementById("status-text").textContent = status;
    const adviceText = document.getElementById("advice");
    adviceText.textContent = advice;
    adviceText.hidden = advice === "";
    const details = document.getElementById("reason");
    document.getElementById("reason-text").textContent = reason;
    details.hidden = reason === "";
    details.open = false;
    const connected = pad !== null && state !== "closed" && state !== "connecting";
    buttons.start.disabled = !connected || capturing;
    showDoneReady(connected);
    buttons.clear.disabled = !connected;
    const hasInk = strokes.length > 0;
    for (const button of downloadButtons) {
        button.disabled = !connected || capturing || !hasInk;
    }
    buttons.reconnect.hidden = pad !== null || state === "connecting";
}

// Done waits for a signature that is not a dot: the check tavro capture
// --require default makes. Until then its title says what is missing.
function showDoneReady(connected = pad !== null) {
    const check = pad ? pad.checkQuality() : null;
    buttons.done.disabled = !connected || !capturing || !check || !check.passed;
    buttons.done.title = capturing && check && !check.passed ? check.failure : "";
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
    showDoneReady();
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
        showDoneReady();
    },
    onPenUp() {
        penDown = false;
    },
    onDropped(count) {
        document.getElementById("hint").textContent = `${count} pen reports were lost: this page fell behind.`;
    },
    // Half a signature is no signature: it is not kept.
    onPadGone() {
        padGone = true;
        forgetInk();
        show(...PAD_GONE);
    },
};

// What the page says, for the person at the till: a few words in the
// status, and below them what happened and what to do. The service's own
// words follow in brackets where they add detail; why the pad was not
// reached goes to the footer, for whoever sets the pad up.
const PAD_GONE = [
    "pad-gone",
    "Pad disconnected",
    "The pad was unplugged or stopped answering, so the signature was not captured. " +
        "Check the pad's cable, then press Start to sign again.",
];
// For whoever sets the pad up, after what the person at the till can do
// when the pad was not found where the service looks for it.
const OTHER_PORT_HINT = "If it still does not answer, the service may be set up for another port: " +
    "run tavro devices and tavro config on this computer.";
const PAD_NOT_FOUND_REASONS = ["port_missing", "hid_not_found", "no_answer", "link_lost"];
const NO_PAD = [
    "no-pad",
    "Pad not answering",
    `Check that the pad's cable is plugged in, then press Start to try again. ${OTHER_PORT_HINT}`,
];
const NO_SERVICE = [
    "closed",
    "Pad service not reached",
    "Check that tavro serve runs on this computer, then press Connect again.",
];
const CLOSED = [
    "closed",
    "Connection to the pad service closed",
    "Check that tavro serve runs on this computer, then press Connect again.",
];
const RELEASED = [
    "busy",
    "Pad taken by another page",
    "Another page took the pad while this page was not using it, and this page's signature was cleared. " +
        "Press Start to sign again once the other page is finished.",
];
const RESULT_FAILURE = 0;
const RESULT_NOT_OPEN = 201;
const RESULT_CAPTURE_ACTIVE = 205;
const PAD_REFUSALS = { first: 99, last: 110 };

// The state, status and advice to show for a request that failed.
function failure(error) {
    if (error.code === "busy") {
        return ["busy", "Pad in use by another page",
            `A page from ${error.owner} is using the pad. ` +
            "Wait until that page is finished or close it, then press Start again."];
    }
    if (error.code === "closed") {
        return CLOSED;
    }
    if (error.code === RESULT_FAILURE || error.code === RESULT_NOT_OPEN) {
        return NO_PAD;
    }
    if (error.code === RESULT_CAPTURE_ACTIVE) {
        return ["failed", "Already signing", "A signature is already being captured on the pad. " +
            "Press Done, then Start again."];
    }
    // The service says why the pad refused and what to do.
    if (error.code >= PAD_REFUSALS.first && error.code <= PAD_REFUSALS.last) {
        return ["failed", "Pad refused", asSentence(error.message)];
    }
    if (error.code === "request") {
        return ["failed", "Request not accepted", `The pad service did not accept this page's request ` +
            `(${error.message}). Try again; if that does not help, reload the page.`];
    }
    return ["failed", "Pad could not do that", `${asSentence(error.message)} Press Start to try again.`];
}

function asSentence(text) {
    return `${text.charAt(0).toUpperCase()}${text.slice(1)}${text.endsWith(".") ? "" : "."}`;
}

// Where the driver said why, its reason's words replace the advice, for a
// pad not found followed by the hint for whoever sets it up.
function showFailure(error) {
    const [state, status, advice] = failure(error);
    if (state === NO_PAD[0]) {
        document.getElementById("version").textContent = `Pad not reached: ${error.message}`;
    }
    const code = error.reason?.code ?? "";
    const words = reasonWords(code);
    const hint = PAD_NOT_FOUND_REASONS.includes(code) ? ` ${OTHER_PORT_HINT}` : "";
    show(state, status, words === null ? advice : words + hint, error.reason?.text ?? "");
}

async function start() {
    forgetInk();
    capturing = true;
    padGone = false;
    show("capturing", "Signing… press Done when finished");
    let failed = null;
    try {
        await pad.startCapture(captureHandlers);
    } catch (error) {
        failed = error;
    }
    capturing = false;
    if (padGone) {
        show(...PAD_GONE);
    } else if (!failed) {
        show("done", strokes.length > 0 ? "Signature captured" : "Capture ended: nothing was drawn");
    } else if (failed.code !== "closed") {
        showFailure(failed);
    }
}

async function clear() {
    try {
        await pad.clear();
        forgetInk();
    } catch (error) {
        if (error.code !== "closed") {
            showFailure(error);
        }
    }
}

async function done() {
    try {
        await pad.exitCapture();
    } catch (error) {
        if (error.code !== "closed" && !padGone) {
            showFailure(error);
        }
    }
}

async function save(format) {
    try {
        const data = await pad.exportSignature(format.name);
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([data], { type: format.type }));
        link.download = `signature.${format.name}`;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    } catch (error) {
        if (error.code !== "closed") {
            showFailure(error);
        }
    }
}

function makeDownloadButtons(formats) {
    for (const button of downloadButtons) {
        button.remove();
    }
    const row = document.querySelector(".downloads");
    downloadButtons = formats.map((format) => {
        const button = document.createElement("button");
        button.id = `save-${format.name}`;
        button.className = "link";
        button.disabled = true;
        button.textContent = format.label;
        button.addEventListener("click", () => save(format));
        row.append(button);
        return button;
    });
}

// Connects to the service and asks the pad for its version: "Ready" only
// once the pad has answered. Takes nothing: the pad stays free for others.
async function connect() {
    pad = null;
    capturing = false;
    show("connecting", "Connecting to the pad service…");
    try {
        pad = await TavroPad.connect();
    } catch (error) {
        pad = null;
        show(...NO_SERVICE);
        return;
    }
    makeDownloadButtons(pad.formats);
    pad.onClose = () => {
        pad = null;
        capturing = false;
        show(...CLOSED);
    };
    pad.onReleased = () => {
        forgetInk();
        show(...RELEASED);
    };
    show("connecting", "Checking the pad…");
    try {
        const version = await pad.version();
        document.getElementById("version").textContent = `Pad version: ${version}`;
        show("ready", "Ready: press Start and sign on the pad");
    } catch (error) {
        showFailure(error);
    }
}

buttons.start.addEventListener("click", start);
buttons.clear.addEventListener("click", clear);
buttons.done.addEventListener("click", done);
buttons.reconnect.addEventListener("click", connect);
new ResizeObserver(redraw).observe(canvas);
showCounts();
connect();
