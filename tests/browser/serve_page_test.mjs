// The signature page of tavro serve in headless Chromium, against the pad
// simulator on one link:
//
//   node serve_page_test.mjs --link RS232 --tavro T --padsim P --driver D --out DIR
//   node serve_page_test.mjs --link USBHID --hid-host H --out DIR
//
// RS232 runs the tavro program and the padsim program on a pseudo-terminal;
// USBHID runs hid_pad_host, the service with the driver compiled in over a
// simulated HID pad. Each row prints "ok" or "FAIL"; any failure, and any
// missing piece (Chromium, puppeteer-core), makes the exit status 1.

import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";

const CHROMIUM = process.env.TAVRO_CHROMIUM || "/usr/bin/chromium";
const WAIT_MS = 15000;
// The pad is free this long after its owner left, at the latest.
const FREED_WITHIN_MS = 1000;
// The simulator's signature is over once the pen has been up this long.
const SIGNATURE_DONE_QUIET_MS = 1000;
const REBINDING_HOST = "rebind.test";

const { values: options } = parseArgs({
    options: {
        link: { type: "string" },
        tavro: { type: "string" },
        padsim: { type: "string" },
        driver: { type: "string" },
        "hid-host": { type: "string" },
        out: { type: "string" },
    },
});

const scratch = mkdtempSync(join(tmpdir(), "tavro-browser-"));
const children = [];

function fail(message) {
    console.error(`serve_page_test: ${message}`);
    process.exit(1);
}

function check(condition, message) {
    if (!condition) {
        throw new Error(message);
    }
}

// Starts a program and resolves with the first stdout line matching pattern.
function startProgram(path, args, pattern) {
    return new Promise((resolve, reject) => {
        const child = spawn(path, args, { stdio: ["ignore", "pipe", "pipe"] });
        children.push(child);
        let output = "";
        const timer = setTimeout(() => reject(new Error(`${path} printed no ${pattern}: ${output}`)), WAIT_MS);
        const take = (data) => {
            output += data;
            const match = output.match(pattern);
            if (match) {
                clearTimeout(timer);
                resolve(match);
            }
        };
        child.stdout.on("data", take);
        child.stderr.on("data", (data) => (output += data));
        child.on("exit", (code) => reject(new Error(`${path} exited with ${code}: ${output}`)));
    });
}

const SERVICE_LINE = /the \w+ pad at (http:\/\/localhost:(\d+)\/)/;

async function startService() {
    if (options.link === "USBHID") {
        return (await startProgram(options["hid-host"], [], SERVICE_LINE))[1];
    }
    const driver = join(scratch, "libTavro_OPOS.so");
    copyFileSync(options.driver, driver);
    await startProgram(options.padsim, ["--serial", "--write-config", scratch, "--baud", "115200"], /serving on/);
    return (await startProgram(options.tavro, ["serve", "--driver", driver, "--port", "0"], SERVICE_LINE))[1];
}

async function loadPuppeteer() {
    try {
        return (await import("puppeteer-core")).default;
    } catch (error) {
        fail(`puppeteer-core is missing (run scripts/setup): ${error.message}`);
    }
}

// --- the page, as a person sees it ---

const stateOf = (page) => page.$eval("body", (body) => body.dataset.state);
const statusOf = (page) => page.$eval("#status-text", (status) => status.textContent);

async function waitForState(page, state, timeout = WAIT_MS) {
    await page.waitForFunction((wanted) => document.body.dataset.state === wanted, { timeout }, state);
}

// The strokes and points the page counts.
async function countsOf(page) {
    const text = await page.$eval("#counts", (counts) => counts.textContent);
    const [strokes, points] = text.match(/\d+/g).map(Number);
    return { strokes, points };
}

// Opens the page and waits until it owns the pad; a page that finds the
// pad still held by one that just left tries again for FREED_WITHIN_MS.
async function openOwnerPage(browser, url, errors = null) {
    const page = await browser.newPage();
    if (errors) {
        page.on("pageerror", (error) => errors.push(error.message));
        page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
    }
    await page.goto(url);
    await page.waitForFunction(() => ["ready", "busy", "closed"].includes(document.body.dataset.state),
        { timeout: WAIT_MS });
    await becomeOwner(page);
    return page;
}

async function becomeOwner(page) {
    const deadline = Date.now() + FREED_WITHIN_MS;
    while ((await stateOf(page)) !== "ready") {
        check(Date.now() < deadline, `the pad was not free within ${FREED_WITHIN_MS} ms: ${await statusOf(page)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
        await page.click("#reconnect");
        await page.waitForFunction(() => document.body.dataset.state !== "connecting", { timeout: WAIT_MS });
    }
}

// Waits until the simulator has drawn its whole signature: points came and
// then none for SIGNATURE_DONE_QUIET_MS.
async function waitForSignature(page) {
    const deadline = Date.now() + 4 * WAIT_MS;
    let last = { points: -1 };
    let quietSince = Date.now();
    while (true) {
        const counts = await countsOf(page);
        if (counts.points !== last.points) {
            last = counts;
            quietSince = Date.now();
        } else if (counts.points > 0 && Date.now() - quietSince >= SIGNATURE_DONE_QUIET_MS) {
            return counts;
        }
        check(Date.now() < deadline, `the signature did not end: ${JSON.stringify(counts)}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

async function download(page, button, name) {
    const path = join(scratch, "downloads", name);
    rmSync(path, { force: true });
    await page.click(button);
    const deadline = Date.now() + WAIT_MS;
    while (!existsSync(path)) {
        check(Date.now() < deadline, `${name} was not downloaded`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    return readFileSync(path);
}

// How far the canvas and the PNG agree: both drawn on white at 512 x 512,
// the share of each one's dark pixels that have a dark pixel of the other
// within 2 pixels.
function compareInk(page, png) {
    return page.evaluate(async (pngBase64) => {
        const SIZE = 512;
        const NEAR = 2;
        const image = new Image();
        image.src = `data:image/png;base64,${pngBase64}`;
        await image.decode();
        const inkOf = (source) => {
            const canvas = document.createElement("canvas");
            canvas.width = canvas.height = SIZE;
            const context = canvas.getContext("2d");
            context.fillStyle = "#fff";
            context.fillRect(0, 0, SIZE, SIZE);
            context.drawImage(source, 0, 0, SIZE, SIZE);
            const pixels = context.getImageData(0, 0, SIZE, SIZE).data;
            const ink = new Uint8Array(SIZE * SIZE);
            for (let i = 0; i < ink.length; ++i) {
                ink[i] = pixels[i * 4] < 128 ? 1 : 0;
            }
            return ink;
        };
        const near = (ink, x, y) => {
            for (let dy = -NEAR; dy <= NEAR; ++dy) {
                for (let dx = -NEAR; dx <= NEAR; ++dx) {
                    const nx = x + dx;
                    const ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < SIZE && ny < SIZE && ink[ny * SIZE + nx]) {
                        return true;
                    }
                }
            }
            return false;
        };
        const share = (from, to) => {
            let count = 0;
            let matched = 0;
            for (let i = 0; i < from.length; ++i) {
                if (from[i]) {
                    ++count;
                    matched += near(to, i % SIZE, Math.floor(i / SIZE)) ? 1 : 0;
                }
            }
            return { count, share: count === 0 ? 0 : matched / count };
        };
        const canvasInk = inkOf(document.getElementById("signature"));
        const pngInk = inkOf(image);
        return { canvas: share(canvasInk, pngInk), png: share(pngInk, canvasInk) };
    }, png.toString("base64"));
}

// A page on another origin that tries the service's module and WebSocket.
function startForeignPage(serviceUrl) {
    const service = new URL(serviceUrl);
    const html = `<!DOCTYPE html><title>foreign</title><script type="module">
        const results = {};
        try { await import("${service.origin}/tavro.js"); results.module = "loaded"; }
        catch (error) { results.module = "refused"; }
        const socket = new WebSocket("ws://${service.host}/pad");
        socket.onmessage = (event) => { results.message = event.data; };
        socket.onclose = (event) => { results.socket = "closed " + event.code; window.results = results; };
    </script>`;
    const server = createServer((request, response) => {
        response.writeHead(200, { "Content-Type": "text/html" });
        response.end(html);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// --- the rows ---

const rows = [
    ["the page connects and reads the pad's version, with no error in its console", async ({ browser, url }) => {
        const errors = [];
        const page = await openOwnerPage(browser, url, errors);
        await page.waitForFunction(() => /TAVRO-SIM/.test(document.getElementById("version").textContent),
            { timeout: WAIT_MS });
        await page.screenshot({ path: join(options.out, `serve_page_ready_${options.link}.png`) });
        check(errors.length === 0, `the page reported: ${errors.join("; ")}`);
        await page.close();
    }],
    ["a capture draws the simulator's signature as the CLI's PNG does", async (context) => {
        const page = await openOwnerPage(context.browser, context.url);
        await page.click("#start");
        await waitForState(page, "capturing");
        const drawn = await waitForSignature(page);
        check(drawn.strokes >= 3, `only ${drawn.strokes} strokes`);
        context.signaturePoints = drawn.points;
        await page.screenshot({ path: join(options.out, `serve_page_${options.link}.png`) });
        await page.click("#done");
        await waitForState(page, "done");
        const cdp = await page.createCDPSession();
        await cdp.send("Browser.setDownloadBehavior",
            { behavior: "allow", downloadPath: join(scratch, "downloads") });
        const png = await download(page, "#save-png", "signature.png");
        const ink = await compareInk(page, png);
        check(ink.canvas.count > 500 && ink.png.count > 500, `too little ink: ${JSON.stringify(ink)}`);
        check(ink.canvas.share > 0.9 && ink.png.share > 0.9, `the canvas and the PNG differ: ${JSON.stringify(ink)}`);
        const json = JSON.parse((await download(page, "#save-json", "signature.json")).toString());
        check(json.pad_range === 1024 && json.strokes.length === drawn.strokes &&
            json.strokes.flat().length === drawn.points,
            `the JSON does not hold the capture: ${JSON.stringify(drawn)}`);
        const svg = (await download(page, "#save-svg", "signature.svg")).toString();
        check((svg.match(/<path /g) || []).length === drawn.strokes, "the SVG does not hold every stroke");
        await page.close();
    }],
    ["a clear during the capture empties the canvas and the capture goes on", async (context) => {
        const page = await openOwnerPage(context.browser, context.url);
        await page.click("#start");
        const SOME_POINTS = /· ([2-9]\d|\d{3,}) points/;
        await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById("counts").textContent),
            { timeout: WAIT_MS }, SOME_POINTS.source);
        // Points go on arriving after the clear: a watcher set up before the
        // click sees every change of the counts, so the empty moment is not
        // missed.
        await page.evaluate(() => {
            const counts = document.getElementById("counts");
            new MutationObserver(() => {
                window.sawCleared ||= counts.textContent.startsWith("0 strokes");
            }).observe(counts, { childList: true, characterData: true, subtree: true });
        });
        await page.click("#clear");
        await page.waitForFunction(() => window.sawCleared || document.body.dataset.state === "failed",
            { timeout: WAIT_MS });
        check((await stateOf(page)) === "capturing", `the clear failed: ${await statusOf(page)}`);
        const after = await waitForSignature(page);
        check(after.points < context.signaturePoints,
            `${after.points} points after the clear, of ${context.signaturePoints} in the signature`);
        await page.click("#done");
        await waitForState(page, "done");
        await page.close();
    }],
    ["a second page is told the pad is busy, with the owner's origin", async ({ browser, url }) => {
        const owner = await openOwnerPage(browser, url);
        const second = await browser.newPage();
        await second.goto(url);
        await waitForState(second, "busy");
        const status = await statusOf(second);
        check(status.includes(new URL(url).origin), `the busy page says: ${status}`);
        await second.close();
        await owner.close();
    }],
    ["a page from another origin is refused", async ({ browser, url }) => {
        const server = await startForeignPage(url);
        const page = await browser.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForFunction(() => window.results !== undefined, { timeout: WAIT_MS });
        const results = await page.evaluate(() => window.results);
        check(results.module === "refused", `the module loaded: ${JSON.stringify(results)}`);
        check(results.socket === "closed 1006" && results.message === undefined,
            `the WebSocket was not refused: ${JSON.stringify(results)}`);
        await page.close();
        server.close();
        // The service still serves its own page.
        await (await openOwnerPage(browser, url)).close();
    }],
    ["a rebinding Host is refused", async ({ browser, url }) => {
        const page = await browser.newPage();
        const rebound = new URL(url);
        rebound.hostname = REBINDING_HOST;
        const response = await page.goto(rebound.href);
        check(response.status() === 403, `status ${response.status()}`);
        check((await response.text()).includes("is not this service"), "no reason given");
        await page.close();
    }],
    ["closing the owner's tab ends its capture and frees the pad", async ({ browser, url }) => {
        const owner = await openOwnerPage(browser, url);
        await owner.click("#start");
        await waitForState(owner, "capturing");
        const waiting = await browser.newPage();
        await waiting.goto(url);
        await waitForState(waiting, "busy");
        await owner.close();
        await becomeOwner(waiting);
        await waiting.click("#start");
        await waitForState(waiting, "capturing");
        await waitForSignature(waiting);
        await waiting.click("#done");
        await waitForState(waiting, "done");
        await waiting.close();
    }],
];

// What each open page shows, for a row that failed: its status line and a
// screenshot in the output directory.
async function showPages(browser, name) {
    for (const [index, page] of (await browser.pages()).entries()) {
        const status = await page.$eval("#status-text", (text) => text.textContent).catch(() => "(no status)");
        const path = join(options.out, `${name}_page${index}.png`);
        await page.screenshot({ path }).catch(() => {});
        console.log(`      page ${index}: ${page.url()}: ${status} (${path})`);
    }
}

async function main() {
    if (!["RS232", "USBHID"].includes(options.link) || !options.out) {
        fail("usage: serve_page_test.mjs --link RS232|USBHID ... --out DIR");
    }
    if (!existsSync(CHROMIUM)) {
        fail(`Chromium is missing at ${CHROMIUM} (run scripts/setup)`);
    }
    mkdirSync(options.out, { recursive: true });
    const puppeteer = await loadPuppeteer();
    const url = await startService();
    const browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        userDataDir: join(scratch, "profile"),
        args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=900,1000",
            `--host-resolver-rules=MAP ${REBINDING_HOST} 127.0.0.1`],
        defaultViewport: { width: 900, height: 1000 },
    });
    const context = { browser, url };
    let passed = 0;
    let failed = 0;
    for (const [index, [name, row]] of rows.entries()) {
        try {
            await row(context);
            console.log(`ok    ${options.link}: ${name}`);
            ++passed;
        } catch (error) {
            console.log(`FAIL  ${options.link}: ${name}: ${error.message}`);
            ++failed;
            await showPages(browser, `failed_${options.link}_${index}`);
        }
        // A failed row leaves its pages open; they must not hold the pad
        // for the next one.
        for (const page of await browser.pages()) {
            await page.close();
        }
    }
    await browser.close();
    console.log(`${passed} passed, ${failed} failed`);
    return failed === 0 ? 0 : 1;
}

let status = 1;
try {
    status = await main();
} catch (error) {
    console.error(`serve_page_test: ${error.stack || error}`);
} finally {
    for (const child of children) {
        child.kill("SIGTERM");
    }
    rmSync(scratch, { recursive: true, force: true });
}
process.exit(status);
