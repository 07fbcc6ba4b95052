// A web application's use of the client package, as the README shows it.
// The lines after @ts-expect-error must not type-check: were the package's
// types missing or loose, tsc would fail on those comments.
import { checkQuality, DEFAULT_QUALITY, RESULT_SUCCESS, TavroError, TavroPad } from "@norvix/tavro";
import type {
    CaptureHandlers,
    PadPoint,
    QualityCheck,
    TavroReason,
    TavroResult,
    TimedPoint,
    TimedStroke,
} from "@norvix/tavro";

export async function captureSignature(draw: (points: PadPoint[]) => void): Promise<string | Uint8Array> {
    const pad: TavroPad = await TavroPad.connect("ws://127.0.0.1:8457/pad");
    const version: string = await pad.version();
    const handlers: CaptureHandlers = {
        onPoints: (points, t) => draw(points.map(({ x, y }) => ({ x: x + t * 0, y }))),
        onPenUp: (t: number) => void t,
        onEvent: (code: number) => void code,
        onDropped: (count: number) => void count,
        onPadGone: (error: TavroError) => void error.code,
    };
    // A failure may carry the driver's reason: a code word and its text.
    const words = (error: TavroError): string => {
        const reason: TavroReason | undefined = error.reason;
        return reason ? `${reason.code}: ${reason.text.length}` : error.message;
    };
    pad.onClose = (error) => void error.message;
    pad.onReleased = null;
    const ended: Promise<TavroResult> = pad.startCapture(handlers);
    const exited = await pad.exitCapture();
    const result = await ended;
    if (result.result !== RESULT_SUCCESS || exited.meaning === version) {
        throw new TavroError(words(new TavroError(result.meaning, result.result)), result.result, undefined, {
            code: "no_answer",
            text: "no_answer: the pad did not answer",
        });
    }
    const strokes: TimedStroke[] = pad.strokes();
    const times: number[] = pad.timedPoints().map((point: TimedPoint) => point.t);
    const penUps: Array<number | null> = strokes.map((stroke) => stroke.penUpMs);
    const check: QualityCheck = pad.checkQuality({ points: DEFAULT_QUALITY.points + times.length });
    if (!check.passed || checkQuality(strokes).failure !== "" || penUps.includes(0)) {
        throw new TavroError(check.failure, "request");
    }
    await pad.clear();

    // @ts-expect-error a pad comes from connect(), not from its constructor
    new TavroPad();
    // @ts-expect-error the requests are the pad's own
    pad.request({ op: "start" });
    // @ts-expect-error a point has x and y only
    handlers.onPoints?.([{ x: 1, y: 2, pressure: 3 }], 0);
    // @ts-expect-error a pad event's code is a number
    pad.startCapture({ onEvent: (code: string) => void code });
    // @ts-expect-error the service lists the formats
    pad.formats = ["svg"];
    // @ts-expect-error an error's code is a number or a word
    new TavroError("refused", true);
    // @ts-expect-error a reason's code is a word
    new TavroError("refused", 0, undefined, { code: 104, text: "pad_refused: ..." });
    // @ts-expect-error a reason is a code and its text, not a bare word
    pad.version().catch((error: TavroError) => (error.reason = "port_busy"));
    // @ts-expect-error a requirement is a number
    pad.checkQuality({ points: "20" });
    // @ts-expect-error the defaults are read-only
    DEFAULT_QUALITY.points = 1;
    // @ts-expect-error an image option is a number or, for smooth, a boolean
    pad.exportSignature("png", { width: "600" });

    const png = await pad.exportSignature(pad.formats.find(({ type }) => type === "image/png")?.name ?? "png", {
        margin: 10,
        dpi: 300,
        penWidth: 2,
        smooth: true,
    });
    await pad.release();
    pad.close();
    return png;
}
