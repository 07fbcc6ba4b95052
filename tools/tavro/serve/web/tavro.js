// @ts-check
/**
 * The Tavro signature pad from a web page, through the local service that
 * `tavro serve` runs. No dependencies, no build step:
 *
 *     import { TavroPad } from "http://127.0.0.1:8457/tavro.js";
 *     const pad = await TavroPad.connect();
 *     const ended = pad.startCapture({ onPoints: (points) => draw(points) });
 *     ...
 *     await pad.exitCapture();
 *     await ended;
 *
 * Connecting takes nothing: the page takes the pad with its first
 * startCapture or clear while no other page holds it (or while the page
 * that holds it has left it idle for a while). A request while another page
 * holds the pad rejects with the code "busy"; asking again later is the
 * retry. Reconnecting after the connection closed is left to the caller:
 * call connect() again.
 *
 * A web application may install this module with npm instead, from the
 * package in the build's js/ or the installed share/tavro/js, and bundle
 * it; it then did not come from the service, so connect() needs the
 * service's URL, e.g. connect("ws://127.0.0.1:8457/pad").
 * @module tavro
 */

/**
 * Why a request failed. `code` is the driver's result code (a number, e.g.
 * 0 for failure, 201 for no connection open, 205 for a capture running) or,
 * for the service's own refusals, one of the strings "busy" (another page
 * holds the pad), "closed" (no connection to the service) and "request"
 * (the service did not take the request); the message is the meaning in
 * words.
 */
export class TavroError extends Error {
    /**
     * @param {string} message the reason, for a person
     * @param {number|string} code the driver's result code, or "busy", "closed" or "request"
     * @param {string} [owner] for "busy": the origin of the page that holds the pad
     */
    constructor(message, code, owner) {
        super(message);
        this.name = "TavroError";
        /** @type {number|string} */
        this.code = code;
        /** @type {string|undefined} */
        this.owner = owner;
    }
}

/** The driver's result code for success. */
export const RESULT_SUCCESS = 1;

/**
 * A point of the pen in the pad's coordinates, 0 to 1023 on both axes.
 * @typedef {{x: number, y: number}} PadPoint
 */

/**
 * What a capture calls as the pen data arrives; t is the host's arrival
 * time in ms since the capture began.
 * @typedef {object} CaptureHandlers
 * @property {(points: PadPoint[], t: number) => void} [onPoints] points of the stroke being drawn
 * @property {(t: number) => void} [onPenUp] the pen left the pad: the stroke ended
 * @property {(code: number, t: number) => void} [onEvent] a pad event with its code byte
 * @property {(count: number) => void} [onDropped] pen data was dropped because this page fell behind;
 *     the total count of reports dropped
 * @property {(error: TavroError) => void} [onPadGone] the pad was unplugged or stopped answering; the
 *     capture then ends with a failure, and a new startCapture is the retry
 */

/**
 * A point with the host's arrival time of its report, in ms since the
 * capture began.
 * @typedef {{x: number, y: number, t: number}} TimedPoint
 */

/**
 * A stroke of the capture: its points, and when the pen went up (null
 * while it is still down).
 * @typedef {{points: TimedPoint[], penUpMs: number|null}} TimedStroke
 */

/**
 * How exportSignature draws an image, as tavro capture's options of the
 * same names: width and margin in pixels, dpi, penWidth in pixels, smooth.
 * @typedef {object} ImageOptions
 * @property {number} [width] the image's width in pixels
 * @property {number} [margin] trim to the ink with this many pixels around it
 * @property {number} [dpi] pixels per inch: the scale without a width, and the PDF's page
 * @property {number} [penWidth] the line's width in pixels
 * @property {boolean} [smooth] round the strokes' corners (the record keeps the points)
 */

/**
 * What a signature must have to be accepted, as tavro capture --require:
 * points, strokes, extent (the wider of the ink's width and height, in
 * pad units) and duration (first point to last, ms).
 * @typedef {{points: number, strokes: number, extent: number, duration: number}} QualityRequirements
 */

/**
 * What the check found, and why it failed ("" when it passed).
 * @typedef {object} QualityCheck
 * @property {boolean} passed
 * @property {number} points
 * @property {number} strokes
 * @property {number} extent
 * @property {number} duration
 * @property {string} failure
 */

/**
 * The defaults of tavro capture --require default: they refuse a single tap.
 * @type {Readonly<QualityRequirements>}
 */
export const DEFAULT_QUALITY = Object.freeze({ points: 20, strokes: 1, extent: 100, duration: 300 });

/**
 * The check tavro capture --require makes, on the strokes of a capture.
 * @param {TimedStroke[]} strokes
 * @param {Partial<QualityRequirements>} [required] any of the requirements; the rest at their defaults
 * @returns {QualityCheck}
 */
export function checkQuality(strokes, required = {}) {
    const needed = { ...DEFAULT_QUALITY, ...required };
    const points = strokes.flatMap((stroke) => stroke.points);
    const xs = points.map((point) => point.x);
    const ys = points.map((point) => point.y);
    const extent = points.length === 0 ? 0 :
        Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys));
    const duration = points.length === 0 ? 0 : points[points.length - 1].t - points[0].t;
    const found = {
        points: points.length,
        strokes: strokes.filter((stroke) => stroke.points.length > 0).length,
        extent,
        duration,
    };
    /** @type {Array<[keyof QualityRequirements, string]>} */
    const rows = [["points", "points"], ["strokes", "strokes"], ["extent", "pad units across"],
        ["duration", "ms long"]];
    const short = rows.find(([name]) => found[name] < needed[name]);
    // To the microsecond without trailing zeros, as tavro capture prints a
    // measure: 1234567.25, not 1.23457e+06.
    const measure = (/** @type {number} */ value) =>
        (Math.round(value * 1000) / 1000).toFixed(3).replace(/\.?0+$/, "");
    const failure = short ?
        `the signature has ${measure(found[short[0]])} ${short[1]}, at least ${needed[short[0]]} needed` : "";
    return { passed: !short, ...found, failure };
}

/**
 * The result of a request that succeeded.
 * @typedef {{result: number, meaning: string}} TavroResult
 */

/** The connection to the pad service, and the pad while this page holds it. */
export class TavroPad {
    /**
     * Opens the connection to the service; takes nothing. Rejects with a
     * TavroError whose code is "closed" when the service cannot be reached
     * or refuses the page.
     * @param {string} [url] the service's WebSocket, e.g. "ws://localhost:8457/pad"; by default that of
     *     the service this module came from
     * @returns {Promise<TavroPad>}
     */
    static connect(url = defaultPadUrl()) {
        return new Promise((resolve, reject) => new TavroPad(new WebSocket(url), resolve, reject));
    }

    /**
     * @private
     * @param {WebSocket} socket
     * @param {(pad: TavroPad) => void} resolveConnect
     * @param {(error: TavroError) => void} rejectConnect
     */
    constructor(socket, resolveConnect, rejectConnect) {
        /** @private */
        this.socket = socket;
        /** @private */
        this.nextId = 1;
        /**
         * The requests sent and not yet answered, by id.
         * @private
         * @type {Map<number, {resolve: (reply: any) => void, reject: (error: TavroError) => void}>}
         */
        this.waiting = new Map();
        /**
         * @private
         * @type {CaptureHandlers|null}
         */
        this.handlers = null;
        /** @private */
        this.ready = false;
        /**
         * The formats exportSignature draws, as the service lists them.
         * @type {Array<{name: string, label: string, type: string}>}
         */
        this.formats = [];
        /**
         * The strokes of the last capture (or the running one so far).
         * @private
         * @type {TimedStroke[]}
         */
        this.kept = [];
        /**
         * Called once when the connection closes, with the TavroError that
         * says why; set it to know when to reconnect.
         * @type {((error: TavroError) => void)|null}
         */
        this.onClose = null;
        /**
         * Called when another page took the pad after this page had left it
         * idle; what the service kept of this page's signature is gone.
         * @type {((error: TavroError) => void)|null}
         */
        this.onReleased = null;
        socket.addEventListener("message", (event) => this.receive(event.data, resolveConnect));
        socket.addEventListener("close", (event) => {
            const error = closeError(event);
            rejectConnect(error);
            for (const request of this.waiting.values()) {
                request.reject(error);
            }
            this.waiting.clear();
            if (this.ready && this.onClose) {
                this.onClose(error);
            }
        });
    }

    /**
     * Reads the pad's version text; any page may, while no other page holds
     * the pad, and it takes nothing.
     * @returns {Promise<string>}
     */
    async version() {
        const reply = await this.request({ op: "version" });
        return reply.version;
    }

    /**
     * Clears the signature on the pad's screen; works during a capture too.
     * Takes the pad when it is free.
     * @returns {Promise<TavroResult>}
     */
    async clear() {
        const result = await this.request({ op: "clear" });
        this.kept = [];
        return result;
    }

    /**
     * Starts a capture; the handlers get the pen data as it arrives. The
     * promise settles when the capture ends (exitCapture, or the driver
     * ended it): it resolves on success and rejects with the driver's code
     * and meaning otherwise, for instance when the pad refused the capture
     * or was unplugged. Takes the pad when it is free.
     * @param {CaptureHandlers} [handlers]
     * @returns {Promise<TavroResult>}
     */
    startCapture(handlers = {}) {
        this.handlers = handlers;
        this.kept = [];
        return this.request({ op: "start" });
    }

    /**
     * Ends the running capture.
     * @returns {Promise<TavroResult>}
     */
    exitCapture() {
        return this.request({ op: "exit" });
    }

    /**
     * Gives the pad up for other pages: a running capture ends and the
     * service forgets the signature.
     * @returns {Promise<TavroResult>}
     */
    release() {
        return this.request({ op: "release" });
    }

    /**
     * The strokes of the last capture (or the running one so far), drawn by
     * the service as `tavro capture` draws them: text (SVG, JSON), or the
     * bytes of an image (PNG). The service keeps them only while this page
     * holds the pad; one download at a time.
     * @param {string} format the name of one of `formats`
     * @param {ImageOptions} [image] how an image is drawn, as tavro capture's options
     * @returns {Promise<string|Uint8Array>}
     */
    async exportSignature(format, image = {}) {
        const { penWidth, ...rest } = image;
        const options = penWidth === undefined ? rest : { ...rest, "pen-width": penWidth };
        const reply = await this.request({ op: "export", format, ...options });
        return reply.encoding === "base64" ? Uint8Array.from(atob(reply.data), (c) => c.charCodeAt(0)) : reply.data;
    }

    /**
     * Closes the connection: the service ends a running capture, forgets
     * the signature and frees the pad for the next page.
     */
    close() {
        this.socket.close(1000, "done");
    }

    /**
     * Sends a request; the promise settles with the service's answer.
     * @private
     * @param {{op: string, format?: string} & Record<string, unknown>} message
     * @returns {Promise<any>}
     */
    request(message) {
        return new Promise((resolve, reject) => {
            if (this.socket.readyState !== WebSocket.OPEN) {
                reject(new TavroError("the connection to the pad service is closed", "closed"));
                return;
            }
            const id = this.nextId++;
            this.waiting.set(id, { resolve, reject });
            this.socket.send(JSON.stringify({ ...message, id }));
        });
    }

    /**
     * @private
     * @param {string} data a message of the service
     * @param {(pad: TavroPad) => void} resolveConnect
     */
    receive(data, resolveConnect) {
        let message;
        try {
            message = JSON.parse(data);
        } catch {
            return;
        }
        /** @type {CaptureHandlers} */
        const handlers = this.handlers || {};
        switch (message.type) {
            case "ready":
                this.ready = true;
                this.formats = message.formats || [];
                resolveConnect(this);
                break;
            case "busy":
                this.settle(message.id, false, message, () => new TavroError(message.error, "busy", message.owner));
                break;
            case "released":
                this.onReleased?.(new TavroError(message.error, "busy"));
                break;
            case "pad_gone":
                handlers.onPadGone?.(new TavroError(message.error, 0));
                break;
            case "points":
                this.keepPoints(message.points, message.t);
                handlers.onPoints?.(
                    message.points.map((/** @type {[number, number]} */ [x, y]) => ({ x, y })), message.t);
                break;
            case "pen_up":
                this.keepPenUp(message.t);
                handlers.onPenUp?.(message.t);
                break;
            case "event":
                handlers.onEvent?.(message.code, message.t);
                break;
            case "dropped":
                handlers.onDropped?.(message.count);
                break;
            case "reply":
                this.settle(message.id, message.result === RESULT_SUCCESS, message, () =>
                    new TavroError(message.meaning, message.result));
                break;
            case "error":
                this.settle(message.id, false, message, () => new TavroError(message.error, "request"));
                break;
        }
    }

    /**
     * The points of a message, onto the open stroke or a new one.
     * @private
     * @param {Array<[number, number]>} points
     * @param {number} t
     */
    keepPoints(points, t) {
        const last = this.kept[this.kept.length - 1];
        const open = last && last.penUpMs === null ? last : { points: [], penUpMs: null };
        if (open !== last) {
            this.kept.push(open);
        }
        open.points.push(...points.map(([x, y]) => ({ x, y, t })));
    }

    /**
     * The pen went up: the open stroke ends.
     * @private
     * @param {number} t
     */
    keepPenUp(t) {
        const last = this.kept[this.kept.length - 1];
        if (last && last.penUpMs === null) {
            last.penUpMs = t;
        }
    }

    /**
     * The strokes of the last capture (or the running one so far), each
     * point with its time: the host's arrival time of its report in ms since
     * the capture began, as in the capture record.
     * @returns {TimedStroke[]}
     */
    strokes() {
        return this.kept.map((stroke) => ({ points: stroke.points.slice(), penUpMs: stroke.penUpMs }));
    }

    /**
     * Every point of the last capture, in order, with its time.
     * @returns {TimedPoint[]}
     */
    timedPoints() {
        return this.kept.flatMap((stroke) => stroke.points);
    }

    /**
     * The check tavro capture --require makes, on the last capture's strokes.
     * @param {Partial<QualityRequirements>} [required] any of the requirements; the rest at their defaults
     * @returns {QualityCheck}
     */
    checkQuality(required) {
        return checkQuality(this.kept, required);
    }

    /**
     * Settles the request of this id, if it still waits.
     * @private
     * @param {number} id
     * @param {boolean} succeeded
     * @param {any} message the service's answer
     * @param {() => TavroError} makeError the rejection, made only when needed
     */
    settle(id, succeeded, message, makeError) {
        const request = this.waiting.get(id);
        if (!request) {
            return;
        }
        this.waiting.delete(id);
        if (succeeded) {
            request.resolve(message.op === "version" || message.op === "export" ? message :
                { result: message.result, meaning: message.meaning });
        } else {
            request.reject(makeError());
        }
    }
}

/**
 * The /pad endpoint of the service this module was loaded from.
 * @returns {string}
 */
function defaultPadUrl() {
    const url = new URL("/pad", import.meta.url);
    url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
    return url.href;
}

/**
 * Why the connection closed, as a TavroError of code "closed".
 * @param {CloseEvent} event
 * @returns {TavroError}
 */
function closeError(event) {
    const reason = event.reason ? `: ${event.reason}` : "";
    return new TavroError(`the connection to the pad service closed (code ${event.code}${reason})`, "closed");
}
