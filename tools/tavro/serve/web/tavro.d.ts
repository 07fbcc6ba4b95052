// The types of tavro.js, as TypeScript's tsc writes them from its JSDoc.
// The test client.declarations checks that they match tavro.js, and prints
// the command that writes them again after a change.

/**
 * The check tavro capture --require makes, on the strokes of a capture.
 * @param {TimedStroke[]} strokes
 * @param {Partial<QualityRequirements>} [required] any of the requirements; the rest at their defaults
 * @returns {QualityCheck}
 */
export function checkQuality(strokes: TimedStroke[], required?: Partial<QualityRequirements>): QualityCheck;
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
 * The driver's own reason for a failure: `code` is one of its stable words
 * ("config_missing", "port_busy", "no_answer", ...; new ones may come), for
 * a program to choose its words by; `text` is the whole reason,
 * "<code>: <sentence>", with the facts, for whoever sets the pad up.
 * @typedef {{code: string, text: string}} TavroReason
 */
/**
 * Why a request failed. `code` is the driver's result code (a number, e.g.
 * 0 for failure, 201 for no connection open, 205 for a capture running) or,
 * for the service's own refusals, one of the strings "busy" (another page
 * holds the pad), "closed" (no connection to the service) and "request"
 * (the service did not take the request); the message is the meaning in
 * words. `reason` is the driver's reason, when the driver gave one.
 */
export class TavroError extends Error {
    /**
     * @param {string} message the reason, for a person
     * @param {number|string} code the driver's result code, or "busy", "closed" or "request"
     * @param {string} [owner] for "busy": the origin of the page that holds the pad
     * @param {TavroReason} [reason] the driver's reason for the failure
     */
    constructor(message: string, code: number | string, owner?: string, reason?: TavroReason);
    /** @type {number|string} */
    code: number | string;
    /** @type {string|undefined} */
    owner: string | undefined;
    /** @type {TavroReason|undefined} */
    reason: TavroReason | undefined;
}
/** The driver's result code for success. */
export const RESULT_SUCCESS: 1;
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
export const DEFAULT_QUALITY: Readonly<QualityRequirements>;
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
    static connect(url?: string): Promise<TavroPad>;
    /**
     * @private
     * @param {WebSocket} socket
     * @param {(pad: TavroPad) => void} resolveConnect
     * @param {(error: TavroError) => void} rejectConnect
     */
    private constructor();
    /** @private */
    private socket;
    /** @private */
    private nextId;
    /**
     * The requests sent and not yet answered, by id.
     * @private
     * @type {Map<number, {resolve: (reply: any) => void, reject: (error: TavroError) => void}>}
     */
    private waiting;
    /**
     * @private
     * @type {CaptureHandlers|null}
     */
    private handlers;
    /** @private */
    private ready;
    /**
     * The formats exportSignature draws, as the service lists them.
     * @type {Array<{name: string, label: string, type: string}>}
     */
    formats: Array<{
        name: string;
        label: string;
        type: string;
    }>;
    /**
     * The strokes of the last capture (or the running one so far).
     * @private
     * @type {TimedStroke[]}
     */
    private kept;
    /**
     * Called once when the connection closes, with the TavroError that
     * says why; set it to know when to reconnect.
     * @type {((error: TavroError) => void)|null}
     */
    onClose: ((error: TavroError) => void) | null;
    /**
     * Called when another page took the pad after this page had left it
     * idle; what the service kept of this page's signature is gone.
     * @type {((error: TavroError) => void)|null}
     */
    onReleased: ((error: TavroError) => void) | null;
    /**
     * Reads the pad's version text; any page may, while no other page holds
     * the pad, and it takes nothing.
     * @returns {Promise<string>}
     */
    version(): Promise<string>;
    /**
     * Clears the signature on the pad's screen; works during a capture too.
     * Takes the pad when it is free.
     * @returns {Promise<TavroResult>}
     */
    clear(): Promise<TavroResult>;
    /**
     * Starts a capture; the handlers get the pen data as it arrives. The
     * promise settles when the capture ends (exitCapture, or the driver
     * ended it): it resolves on success and rejects with the driver's code
     * and meaning otherwise, for instance when the pad refused the capture
     * or was unplugged. Takes the pad when it is free.
     * @param {CaptureHandlers} [handlers]
     * @returns {Promise<TavroResult>}
     */
    startCapture(handlers?: CaptureHandlers): Promise<TavroResult>;
    /**
     * Ends the running capture.
     * @returns {Promise<TavroResult>}
     */
    exitCapture(): Promise<TavroResult>;
    /**
     * Gives the pad up for other pages: a running capture ends and the
     * service forgets the signature.
     * @returns {Promise<TavroResult>}
     */
    release(): Promise<TavroResult>;
    /**
     * The strokes of the last capture (or the running one so far), drawn by
     * the service as `tavro capture` draws them: text (SVG, JSON), or the
     * bytes of an image (PNG). The service keeps them only while this page
     * holds the pad; one download at a time.
     * @param {string} format the name of one of `formats`
     * @param {ImageOptions} [image] how an image is drawn, as tavro capture's options
     * @returns {Promise<string|Uint8Array>}
     */
    exportSignature(format: string, image?: ImageOptions): Promise<string | Uint8Array>;
    /**
     * Closes the connection: the service ends a running capture, forgets
     * the signature and frees the pad for the next page.
     */
    close(): void;
    /**
     * Sends a request; the promise settles with the service's answer.
     * @private
     * @param {{op: string, format?: string} & Record<string, unknown>} message
     * @returns {Promise<any>}
     */
    private request;
    /**
     * @private
     * @param {string} data a message of the service
     * @param {(pad: TavroPad) => void} resolveConnect
     */
    private receive;
    /**
     * The points of a message, onto the open stroke or a new one.
     * @private
     * @param {Array<[number, number]>} points
     * @param {number} t
     */
    private keepPoints;
    /**
     * The pen went up: the open stroke ends.
     * @private
     * @param {number} t
     */
    private keepPenUp;
    /**
     * The strokes of the last capture (or the running one so far), each
     * point with its time: the host's arrival time of its report in ms since
     * the capture began, as in the capture record.
     * @returns {TimedStroke[]}
     */
    strokes(): TimedStroke[];
    /**
     * Every point of the last capture, in order, with its time.
     * @returns {TimedPoint[]}
     */
    timedPoints(): TimedPoint[];
    /**
     * The check tavro capture --require makes, on the last capture's strokes.
     * @param {Partial<QualityRequirements>} [required] any of the requirements; the rest at their defaults
     * @returns {QualityCheck}
     */
    checkQuality(required?: Partial<QualityRequirements>): QualityCheck;
    /**
     * Settles the request of this id, if it still waits.
     * @private
     * @param {number} id
     * @param {boolean} succeeded
     * @param {any} message the service's answer
     * @param {() => TavroError} makeError the rejection, made only when needed
     */
    private settle;
}
/**
 * The driver's own reason for a failure: `code` is one of its stable words
 * ("config_missing", "port_busy", "no_answer", ...; new ones may come), for
 * a program to choose its words by; `text` is the whole reason,
 * "<code>: <sentence>", with the facts, for whoever sets the pad up.
 */
export type TavroReason = {
    code: string;
    text: string;
};
/**
 * A point of the pen in the pad's coordinates, 0 to 1023 on both axes.
 */
export type PadPoint = {
    x: number;
    y: number;
};
/**
 * What a capture calls as the pen data arrives; t is the host's arrival
 * time in ms since the capture began.
 */
export type CaptureHandlers = {
    /**
     * points of the stroke being drawn
     */
    onPoints?: ((points: PadPoint[], t: number) => void) | undefined;
    /**
     * the pen left the pad: the stroke ended
     */
    onPenUp?: ((t: number) => void) | undefined;
    /**
     * a pad event with its code byte
     */
    onEvent?: ((code: number, t: number) => void) | undefined;
    /**
     * pen data was dropped because this page fell behind;
     * the total count of reports dropped
     */
    onDropped?: ((count: number) => void) | undefined;
    /**
     * the pad was unplugged or stopped answering; the
     * capture then ends with a failure, and a new startCapture is the retry
     */
    onPadGone?: ((error: TavroError) => void) | undefined;
};
/**
 * A point with the host's arrival time of its report, in ms since the
 * capture began.
 */
export type TimedPoint = {
    x: number;
    y: number;
    t: number;
};
/**
 * A stroke of the capture: its points, and when the pen went up (null
 * while it is still down).
 */
export type TimedStroke = {
    points: TimedPoint[];
    penUpMs: number | null;
};
/**
 * How exportSignature draws an image, as tavro capture's options of the
 * same names: width and margin in pixels, dpi, penWidth in pixels, smooth.
 */
export type ImageOptions = {
    /**
     * the image's width in pixels
     */
    width?: number | undefined;
    /**
     * trim to the ink with this many pixels around it
     */
    margin?: number | undefined;
    /**
     * pixels per inch: the scale without a width, and the PDF's page
     */
    dpi?: number | undefined;
    /**
     * the line's width in pixels
     */
    penWidth?: number | undefined;
    /**
     * round the strokes' corners (the record keeps the points)
     */
    smooth?: boolean | undefined;
};
/**
 * What a signature must have to be accepted, as tavro capture --require:
 * points, strokes, extent (the wider of the ink's width and height, in
 * pad units) and duration (first point to last, ms).
 */
export type QualityRequirements = {
    points: number;
    strokes: number;
    extent: number;
    duration: number;
};
/**
 * What the check found, and why it failed ("" when it passed).
 */
export type QualityCheck = {
    passed: boolean;
    points: number;
    strokes: number;
    extent: number;
    duration: number;
    failure: string;
};
/**
 * The result of a request that succeeded.
 */
export type TavroResult = {
    result: number;
    meaning: string;
};
