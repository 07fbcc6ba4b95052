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
    clear() {
        return this.request({ op: "clear" });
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
     * @returns {Promise<string|Uint8Array>}
     */
    async exportSignature(format) {
        const reply = await this.request({ op: "export", format });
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
     * @param {{op: string, format?: string}} message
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
                handlers.onPoints?.(
                    message.points.map((/** @type {[number, number]} */ [x, y]) => ({ x, y })), message.t);
                break;
            case "pen_up":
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
