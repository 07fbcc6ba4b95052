// The signature page of tavro serve in headless Chromium, against the pad
// simulator on one link:
//
//   node serve_page_test.mjs --link RS232 --tavro T --padsim P --driver D --out DIR
//   node serve_page_test.mjs --link USBHID --hid-host H --out DIR
//
// RS232 runs the tavro program and the padsim program on a pseudo-terminal;
// a row unplugs the pad by stopping padsim and plugs it in again with a new
// padsim that writes its port into the driver's configuration (the driver
// reads it at each open). USBHID runs hid_pad_host, the service over the
// simulated HID driver, which unplugs and plugs its pad on its stdin. Pages of other origins come from this program's own HTTP
// server. Each row prints "ok" or "FAIL"; any failure, and any missing
// piece (Chromium, puppeteer-core), makes the exit status 1.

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
// The page says the pad is gone this long after it went, at the latest:
// the service looks at the link this often during a capture; and slack
// for the page and the test to see it.
const PAD_GONE_WITHIN_MS = 2000;
const PAD_GONE_SLACK_MS = 1000;
// A stop ends the capture, which may take the pad's exit tries, and joins
// the pad's threads; a service still there after this long is stuck.
const STOPPED_WITHIN_MS = 10000;
// The simulator's signature is over once the pen has been up this long.
const SIGNATURE_DONE_QUIET_MS = 1000;
const REBINDING_HOST = "rebind.test";
// Pages in background tabs get no animation frames, the default of
// puppeteer's waits: they look at each change of the page's DOM, or at a
// timer for what is not in the DOM.
const ON_DOM_CHANGE = "mutation";
const POLL_MS = 50;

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

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with the first match of pattern in what the program prints on
// stdout from now on.
function waitForOutput(child, pattern, what) {
    return new Promise((resolve, reject) => {
        let output = "";
        const done = (settle, value) => {
            clearTimeout(timer);
            child.stdout.off("data", take);
            child.off("exit", exited);
            settle(value);
        };
        const take = (data) => {
            output += data;
            const match = output.match(pattern);
            if (match) {
                done(resolve, match);
            }
        };
        const exited = (code) => done(reject, new Error(`${what} exited with ${code}: ${output}`));
        const timer = setTimeout(() => done(reject, new Error(`${what} printed no ${pattern}: ${output}`)), WAIT_MS);
        child.stdout.on("data", take);
        child.on("exit", exited);
    });
}

// Starts a program and resolves with it and the first stdout line matching
// pattern; what it prints on stderr is kept for the error.
async function startProgram(path, args, pattern, stdin = "ignore") {
    const child = spawn(path, args, { stdio: [stdin, "pipe", "pipe"] });
    children.push(child);
    child.errors = "";
    child.stderr.on("data", (data) => (child.errors += data));
    try {
        return { child, match: await waitForOutput(child, pattern, path) };
    } catch (error) {
        throw new Error(`${error.message} ${child.errors}`);
    }
}

// Stops a program with SIGTERM, as systemd stops the service; resolves
// with how it ended and what it printed on stderr. One that is still there
// after STOPPED_WITHIN_MS is killed.
function stopProgram(child) {
    return new Promise((resolve) => {
        const timer = setTimeout(() => child.kill("SIGKILL"), STOPPED_WITHIN_MS);
        child.once("exit", (code, signal) => {
            clearTimeout(timer);
            resolve({ code, signal, errors: child.errors });
        });
        child.kill("SIGTERM");
    });
}

const SERVICE_LINE = /the \w+ pad at (http:\/\/localhost:(\d+)\/)/;

// The service on the link under test, and a way to unplug its pad and plug
// it in again.
async function startService() {
    if (options.link === "USBHID") {
        const { child, match } = await startProgram(options["hid-host"], [], SERVICE_LINE, "pipe");
        const tell = async (command, answer) => {
            const answered = waitForOutput(child, answer, "hid_pad_host");
            child.stdin.write(`${command}\n`);
            await answered;
        };
        return {
            url: match[1],
            unplug: () => tell("unplug", /^unplugged$/m),
            plug: () => tell("plug", /^plugged$/m),
            stop: () => {
                child.stdin.end();
                return stopProgram(child);
            },
        };
    }
    const driver = join(scratch, "libTavro_OPOS.so");
    copyFileSync(options.driver, driver);
    const startPadsim = async () =>
        (await startProgram(options.padsim, ["--serial", "--write-config", scratch, "--baud", "115200"],
            /serving on/)).child;
    let padsim = await startPadsim();
    const { child, match } =
        await startProgram(options.tavro, ["serve", "--driver", driver, "--port", "0"], SERVICE_LINE);
    return {
        url: match[1],
        unplug: async () => {
            const exited = new Promise((resolve) => padsim.once("exit", resolve));
            padsim.kill("SIGTERM");
            await exited;
        },
        plug: async () => {
            padsim = await startPadsim();
        },
        stop: () => stopProgram(child),
    };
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
// The status and the advice below it.
const statusOf = (page) => page.evaluate(() => ["status-text", "advice"]
    .map((id) => document.getElementById(id)?.textContent ?? "").filter((text) => text !== "").join(": "));
const startEnabled = (page) => page.$eval("#start", (button) => !button.disabled);

// Clicks as a person does, on the page in front: a page in a background tab
// does not take the mouse.
async function press(page, selector) {
    await page.bringToFront();
    await page.click(selector);
}

async function waitForState(page, state, timeout = WAIT_MS) {
    await page.waitForFunction((wanted) => document.body.dataset.state === wanted,
        { timeout, polling: ON_DOM_CHANGE }, state);
}

// Waits until the page has settled after loading or a request: neither
// connecting nor showing a capture that has yet to draw.
async function waitForAnswer(page) {
    await page.waitForFunction(() => {
        const state = document.body.dataset.state;
        const drawing = state === "capturing" && !document.getElementById("counts").textContent.startsWith("0 ");
        return drawing || !["connecting", "capturing"].includes(state);
    }, { timeout: WAIT_MS, polling: ON_DOM_CHANGE }).catch(async (error) => {
        throw new Error(`no answer within ${WAIT_MS} ms: the page says: ${await statusOf(page)} (${error.message})`);
    });
}

// The strokes and points the page counts.
async function countsOf(page) {
    const text = await page.$eval("#counts", (counts) => counts.textContent);
    const [strokes, points] = text.match(/\d+/g).map(Number);
    return { strokes, points };
}

// Every state and status text the page shows, from its first moment, with
// the time it showed them (Date.now()), in window.seen.
async function recordStates(page) {
    await page.evaluateOnNewDocument(() => {
        window.seen = [];
        const note = () => {
            const state = document.body?.dataset.state;
            const text = document.getElementById("status-text")?.textContent;
            const last = window.seen[window.seen.length - 1];
            if (state && (!last || last.state !== state || last.text !== text)) {
                window.seen.push({ state, text, at: Date.now() });
            }
        };
        new MutationObserver(note).observe(document,
            { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["data-state"] });
    });
}

const seenOf = (page) => page.evaluate(() => window.seen);

// Opens the service's page and waits until it has asked the pad.
async function openPage(browser, url, errors = null) {
    const page = await browser.newPage();
    if (errors) {
        page.on("pageerror", (error) => errors.push(error.message));
        page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
    }
    await recordStates(page);
    await page.goto(url);
    await waitForAnswer(page);
    return page;
}

async function openReadyPage(browser, url, errors = null) {
    const page = await openPage(browser, url, errors);
    check((await stateOf(page)) === "ready", `the page is not ready: ${await statusOf(page)}`);
    return page;
}

// Presses Start and waits until the pad draws on the page. A page told the
// pad is busy presses again for retryFor ms, as a person would once the
// other page has gone.
async function startSigning(page, retryFor = 0) {
    const deadline = Date.now() + retryFor;
    await press(page, "#start");
    await waitForAnswer(page);
    while ((await stateOf(page)) === "busy" && Date.now() < deadline) {
        await pause(50);
        await press(page, "#start");
        await waitForAnswer(page);
    }
    check((await stateOf(page)) === "capturing", `the capture did not start: ${await statusOf(page)}`);
}

// Done is pressed once it can be: when the signature passes the check.
async function finishSigning(page) {
    await page.waitForFunction(() => !document.getElementById("done").disabled,
        { timeout: 4 * WAIT_MS, polling: ON_DOM_CHANGE });
    await press(page, "#done");
    await waitForState(page, "done");
    const status = await statusOf(page);
    check(status === "Signature captured", `the capture ended with: ${status}`);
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
        await pause(100);
    }
}

async function download(page, button, name) {
    const path = join(scratch, "downloads", name);
    rmSync(path, { force: true });
    await press(page, button);
    const deadline = Date.now() + WAIT_MS;
    while (!existsSync(path)) {
        check(Date.now() < deadline, `${name} was not downloaded`);
        await pause(50);
    }
    // Chromium writes NAME.crdownload and renames it once it is whole.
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

// A page of another origin, served by this program on 127.0.0.1.
function serveForeignPage(html) {
    const server = createServer((request, response) => {
        response.writeHead(200, { "Content-Type": "text/html" });
        response.end(html);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const foreignUrl = (server) => `http://127.0.0.1:${server.address().port}/`;

// Tries the service's module and WebSocket.
function probingPage(serviceUrl) {
    const service = new URL(serviceUrl);
    return `<!DOCTYPE html><title>foreign</title><script type="module">
        const results = {};
        try { await import("${service.origin}/tavro.js"); results.module = "loaded"; }
        catch (error) { results.module = "refused"; }
        const socket = new WebSocket("ws://${service.host}/pad");
        socket.onmessage = (event) => { results.message = event.data; };
        socket.onclose = (event) => { results.socket = "closed " + event.code; window.results = results; };
    </script>`;
}

// Opens the service's page in a new window at each click of its button.
function popUpPage(serviceUrl) {
    return `<!DOCTYPE html><title>prize</title>
        <button id="open" onclick="window.open('${serviceUrl}', '_blank')">Claim your prize</button>`;
}

// Runs in a page of another origin: fetches from the service without CORS,
// so without an Origin header, on keep-alive connections, under its three
// host names, with and without credentials (each its own connections in
// Chromium), round after round until window.stopAttack; window.attack
// counts.
function attack(port) {
    const HOSTS = ["localhost", "127.0.0.1", "[::1]"];
    const PATHS = ["/favicon.svg", "/", "/page.css", "/tavro.js"];
    const REQUESTS_PER_CONNECTION_GROUP = 8;
    window.attack = { rounds: 0, answered: 0, failed: 0 };
    const fetchOne = (url, credentials) =>
        fetch(url, { mode: "no-cors", keepalive: true, credentials, cache: "no-store" })
            .then(() => ++window.attack.answered, () => ++window.attack.failed);
    (async () => {
        while (!window.stopAttack) {
            const requests = [];
            for (const host of HOSTS) {
                for (const credentials of ["omit", "include"]) {
                    for (let i = 0; i < REQUESTS_PER_CONNECTION_GROUP; ++i) {
                        const path = `${PATHS[i % PATHS.length]}?${window.attack.rounds}.${i}`;
                        requests.push(fetchOne(`http://${host}:${port}${path}`, credentials));
                    }
                }
            }
            await Promise.all(requests);
            ++window.attack.rounds;
        }
    })();
}

// Waits until no page holds the pad, as a new page that reads the version
// sees it.
async function waitUntilFree(browser, url) {
    const page = await openPage(browser, url);
    const deadline = Date.now() + FREED_WITHIN_MS;
    while ((await stateOf(page)) === "busy") {
        check(Date.now() < deadline, `the pad was not free within ${FREED_WITHIN_MS} ms: ${await statusOf(page)}`);
        await pause(50);
        await page.reload();
        await waitForAnswer(page);
    }
    await page.close();
}

// --- the rows ---

const rows = [
    ["the page connects and reads the pad's version, with no error in its console", async ({ browser, url }) => {
        const errors = [];
        const page = await openReadyPage(browser, url, errors);
        await page.waitForFunction(() => /TAVRO-SIM/.test(document.getElementById("version").textContent),
            { timeout: WAIT_MS, polling: ON_DOM_CHANGE });
        await page.screenshot({ path: join(options.out, `serve_page_ready_${options.link}.png`) });
        check(errors.length === 0, `the page reported: ${errors.join("; ")}`);
    }],
    ["a capture draws the simulator's signature as the CLI's PNG does", async (context) => {
        const page = await openReadyPage(context.browser, context.url);
        // Every change of the counts or of Done: Done is never enabled while
        // the signature has fewer points than the check's 20.
        await page.evaluate(() => {
            window.doneSeen = { disabledWhileSigning: false, enabledTooSoon: false };
            const look = () => {
                const points = Number((document.getElementById("counts").textContent.match(/(\d+) point/) || [])[1]);
                const done = document.getElementById("done");
                const signing = document.body.dataset.state === "capturing";
                window.doneSeen.disabledWhileSigning ||= signing && done.disabled;
                window.doneSeen.enabledTooSoon ||= signing && !done.disabled && points < 20;
            };
            const observer = new MutationObserver(look);
            observer.observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
        });
        await startSigning(page);
        const drawn = await waitForSignature(page);
        check(drawn.strokes >= 3, `only ${drawn.strokes} strokes`);
        context.signaturePoints = drawn.points;
        await page.screenshot({ path: join(options.out, `serve_page_${options.link}.png`) });
        await finishSigning(page);
        const doneSeen = await page.evaluate(() => window.doneSeen);
        check(doneSeen.disabledWhileSigning && !doneSeen.enabledTooSoon,
            `Done did not wait for the check: ${JSON.stringify(doneSeen)}`);
        const cdp = await page.createCDPSession();
        await cdp.send("Browser.setDownloadBehavior",
            { behavior: "allow", downloadPath: join(scratch, "downloads") });
        const png = await download(page, "#save-png", "signature.png");
        const ink = await compareInk(page, png);
        check(ink.canvas.count > 500 && ink.png.count > 500, `too little ink: ${JSON.stringify(ink)}`);
        check(ink.canvas.share > 0.9 && ink.png.share > 0.9, `the canvas and the PNG differ: ${JSON.stringify(ink)}`);
        const json = JSON.parse((await download(page, "#save-json", "signature.json")).toString());
        check(json.format === "tavro-capture-record" && json.strokes.length === drawn.strokes &&
            json.strokes.flatMap((stroke) => stroke.points).length === drawn.points &&
            json.point_count === drawn.points,
            `the JSON does not hold the capture: ${JSON.stringify(drawn)}`);
        const svg = (await download(page, "#save-svg", "signature.svg")).toString();
        check((svg.match(/<path /g) || []).length === drawn.strokes, "the SVG does not hold every stroke");
    }],
    ["a clear during the capture empties the canvas and the capture goes on", async (context) => {
        const page = await openReadyPage(context.browser, context.url);
        await press(page, "#start");
        const SOME_POINTS = /· ([2-9]\d|\d{3,}) points/;
        await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById("counts").textContent),
            { timeout: WAIT_MS, polling: ON_DOM_CHANGE }, SOME_POINTS.source);
        // Points go on arriving after the clear: a watcher set up before the
        // click sees every change of the counts, so the empty moment is not
        // missed.
        await page.evaluate(() => {
            const counts = document.getElementById("counts");
            new MutationObserver(() => {
                window.sawCleared ||= counts.textContent.startsWith("0 strokes");
            }).observe(counts, { childList: true, characterData: true, subtree: true });
        });
        await press(page, "#clear");
        await page.waitForFunction(() => window.sawCleared || document.body.dataset.state !== "capturing",
            { timeout: WAIT_MS, polling: ON_DOM_CHANGE });
        check((await stateOf(page)) === "capturing", `the clear failed: ${await statusOf(page)}`);
        const after = await waitForSignature(page);
        check(after.points < context.signaturePoints,
            `${after.points} points after the clear, of ${context.signaturePoints} in the signature`);
        await finishSigning(page);
    }],
    ["a second page that presses Start is told the pad is busy, with the owner's origin, and may press again",
        async ({ browser, url }) => {
            const owner = await openReadyPage(browser, url);
            const second = await openReadyPage(browser, url);
            await startSigning(owner);
            await press(second, "#start");
            await waitForAnswer(second);
            const status = await statusOf(second);
            check((await stateOf(second)) === "busy" && status.includes(new URL(url).origin),
                `the second page says: ${status}`);
            check(await startEnabled(second), "the second page's Start cannot be pressed again");
            check((await stateOf(owner)) === "capturing", `the owner's capture stopped: ${await statusOf(owner)}`);
            await finishSigning(owner);
            await owner.close();
            await startSigning(second, FREED_WITHIN_MS);
            await finishSigning(second);
        }],
    ["a page from another origin is refused", async ({ browser, url }) => {
        const server = await serveForeignPage(probingPage(url));
        const page = await browser.newPage();
        await page.goto(foreignUrl(server));
        await page.waitForFunction(() => window.results !== undefined, { timeout: WAIT_MS, polling: POLL_MS });
        const results = await page.evaluate(() => window.results);
        check(results.module === "refused", `the module loaded: ${JSON.stringify(results)}`);
        check(results.socket === "closed 1006" && results.message === undefined,
            `the WebSocket was not refused: ${JSON.stringify(results)}`);
        await page.close();
        server.close();
        // The service still serves its own page.
        await openReadyPage(browser, url);
    }],
    ["a rebinding Host is refused", async ({ browser, url }) => {
        const page = await browser.newPage();
        const rebound = new URL(url);
        rebound.hostname = REBINDING_HOST;
        const response = await page.goto(rebound.href);
        check(response.status() === 403, `status ${response.status()}`);
        check((await response.text()).includes("is not this service"), "no reason given");
    }],
    ["closing the owner's tab ends its capture and frees the pad", async ({ browser, url }) => {
        const owner = await openReadyPage(browser, url);
        await startSigning(owner);
        const waiting = await openPage(browser, url);
        check((await stateOf(waiting)) === "busy", `the waiting page says: ${await statusOf(waiting)}`);
        await owner.close();
        await startSigning(waiting, FREED_WITHIN_MS);
        await waitForSignature(waiting);
        await finishSigning(waiting);
    }],
    ["pop-ups of the service's page, opened by a page of another origin, take nothing from the shop's page",
        async ({ browser, url }) => {
            const server = await serveForeignPage(popUpPage(url));
            try {
                const foreign = await browser.newPage();
                await foreign.goto(foreignUrl(server));
                const openPopUp = async () => {
                    const opened = new Promise((resolve) => foreign.once("popup", resolve));
                    await press(foreign, "#open");
                    const popUp = await opened;
                    await popUp.waitForFunction((service) => location.href === service,
                        { timeout: WAIT_MS, polling: POLL_MS }, url);
                    await waitForAnswer(popUp);
                    return popUp;
                };
                // Before the shop's page loads, before it starts, and during
                // its capture.
                const popUps = [await openPopUp()];
                const shop = await openReadyPage(browser, url);
                popUps.push(await openPopUp());
                await startSigning(shop);
                popUps.push(await openPopUp());
                await waitForSignature(shop);
                await finishSigning(shop);
                const shown = (await seenOf(shop)).filter((seen) => seen.state === "busy");
                check(shown.length === 0, `the shop's page showed: ${shown.map((seen) => seen.text).join("; ")}`);
                for (const popUp of popUps) {
                    const state = await stateOf(popUp);
                    check(["ready", "busy"].includes(state), `a pop-up shows ${state}: ${await statusOf(popUp)}`);
                }
            } finally {
                server.close();
            }
        }],
    ["with no pad the page warns what to check, never Ready, and Start captures once the pad is in",
        async ({ browser, url, service }) => {
            let plugged = false;
            await service.unplug();
            try {
                const page = await openPage(browser, url);
                const status = await statusOf(page);
                check((await stateOf(page)) === "no-pad" && /plugged in/.test(status) && /tavro devices/.test(status),
                    `with no pad the page says: ${status}`);
                const footer = await page.$eval("#version", (version) => version.textContent);
                check(footer.startsWith("Pad not reached"), `the footer says: ${footer}`);
                await press(page, "#start");
                await waitForAnswer(page);
                check((await stateOf(page)) === "no-pad" && (await startEnabled(page)),
                    `Start with no pad: ${await statusOf(page)}`);
                await service.plug();
                plugged = true;
                await startSigning(page);
                await finishSigning(page);
                const ready = (await seenOf(page)).filter((seen) => seen.state === "ready");
                check(ready.length === 0, `the page showed: ${ready.map((seen) => seen.text).join("; ")}`);
            } finally {
                if (!plugged) {
                    await service.plug();
                }
            }
        }],
    ["a pad unplugged during a capture is told within 2 s, never as captured; Start captures once it is back",
        async ({ browser, url, service }) => {
            const page = await openReadyPage(browser, url);
            await startSigning(page);
            let plugged = false;
            await service.unplug();
            try {
                const unpluggedAt = Date.now();
                const within = PAD_GONE_WITHIN_MS + PAD_GONE_SLACK_MS;
                await waitForState(page, "pad-gone", within).catch(async () => {
                    throw new Error(`${within} ms after the unplug the page says: ${await statusOf(page)}`);
                });
                console.log(`      the page said the pad is gone ${Date.now() - unpluggedAt} ms after the unplug`);
                await page.waitForFunction(() => !document.getElementById("start").disabled,
                    { timeout: WAIT_MS, polling: ON_DOM_CHANGE });
                const status = await statusOf(page);
                check((await stateOf(page)) === "pad-gone" && /unplugged/.test(status),
                    `after the capture ended the page says: ${status}`);
                await service.plug();
                plugged = true;
                await startSigning(page);
                const captured = (await seenOf(page)).filter((seen) => seen.text === "Signature captured");
                check(captured.length === 0, "the page said the signature was captured while the pad was gone");
                await finishSigning(page);
            } finally {
                if (!plugged) {
                    await service.plug();
                }
            }
        }],
    // Last: a service that fails it may keep connections for the rows after.
    ["a page of another origin keeping the service's connections busy cannot keep the shop's page from the pad",
        async ({ browser, url }) => {
            const server = await serveForeignPage("<!DOCTYPE html><title>attack</title>");
            const attacker = await browser.newPage();
            try {
                await attacker.goto(foreignUrl(server));
                await attacker.evaluate(attack, new URL(url).port);
                await attacker.waitForFunction(() => window.attack.rounds >= 3, { timeout: WAIT_MS, polling: POLL_MS })
                    .catch(async () => {
                        const counts = JSON.stringify(await attacker.evaluate(() => window.attack));
                        throw new Error(`the attack did not get going: ${counts}`);
                    });
                const shop = await browser.newPage();
                const response = await shop.goto(url);
                const counts = JSON.stringify(await attacker.evaluate(() => window.attack));
                check(response.status() === 200, `while the attack ran (${counts}) the shop's page got ` +
                    `${response.status()}: ${await response.text()}`);
                await waitForAnswer(shop);
                check((await stateOf(shop)) === "ready",
                    `while the attack ran (${counts}) the shop's page says: ${await statusOf(shop)}`);
                await startSigning(shop);
                await finishSigning(shop);
                const rounds = await attacker.evaluate(() => window.attack.rounds);
                check(rounds > 3, `the attack stopped: ${rounds} rounds`);
            } finally {
                await attacker.evaluate(() => (window.stopAttack = true));
                server.close();
            }
        }],
];

// What each open page shows, for a row that failed: its status line and a
// screenshot in the output directory.
// A page that does not answer within WAIT_MS is named as such.
async function showPages(browser, name) {
    const inTime = (promise, otherwise) =>
        Promise.race([promise.catch(() => otherwise), pause(WAIT_MS).then(() => `${otherwise}: no answer`)]);
    for (const [index, page] of (await browser.pages()).entries()) {
        const status = await inTime(statusOf(page), "(no status)");
        const path = join(options.out, `${name}_page${index}.png`);
        const shot = await inTime(page.screenshot({ path }).then(() => path), "(no screenshot)");
        console.log(`      page ${index}: ${page.url()}: ${status} (${shot})`);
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
    service = await startService();
    const url = service.url;
    const browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        userDataDir: join(scratch, "profile"),
        args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=900,1000",
            `--host-resolver-rules=MAP ${REBINDING_HOST} 127.0.0.1`],
        defaultViewport: { width: 900, height: 1000 },
    });
    const context = { browser, url, service };
    let passed = 0;
    let failed = 0;
    for (const [index, [name, row]] of rows.entries()) {
        const started = Date.now();
        try {
            if (index > 0) {
                await waitUntilFree(browser, url);
            }
            await row(context);
            console.log(`ok    ${options.link}: ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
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
    const stopped = await service.stop();
    // A sanitizer's report ends the program with another status.
    if (stopped.code === 0) {
        console.log(`ok    ${options.link}: the service stops on SIGTERM with status 0`);
        ++passed;
    } else {
        const status = stopped.signal || stopped.code;
        console.log(`FAIL  ${options.link}: the service stopped with ${status}: ${stopped.errors}`);
        ++failed;
    }
    console.log(`${passed} passed, ${failed} failed`);
    return failed === 0 ? 0 : 1;
}

let service = null;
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
