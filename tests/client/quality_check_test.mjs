// tavro.js's quality check on the cases tavro capture --require's check is
// tested on (tests/tools/record/quality_cases.json): the same verdicts and
// messages. Arguments: CASES_FILE
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { checkQuality, DEFAULT_QUALITY } from "../../tools/tavro/serve/web/tavro.js";

/** "points=3,extent=1" as requirements; "default" as none. */
function requirements(text) {
    if (text === "default") {
        return {};
    }
    return Object.fromEntries(text.split(",").map((item) => {
        const [name, value] = item.split("=");
        return [name, Number(value)];
    }));
}

const cases = JSON.parse(readFileSync(process.argv[2], "utf8"));
assert.ok(cases.length > 0);
for (const c of cases) {
    const strokes = c.strokes.map((points) => ({ points: points.map(([x, y, t]) => ({ x, y, t })), penUpMs: null }));
    const check = checkQuality(strokes, requirements(c.require));
    assert.equal(check.failure, c.failure, c.what);
    assert.equal(check.passed, c.failure === "", c.what);
}
assert.deepEqual(DEFAULT_QUALITY, { points: 20, strokes: 1, extent: 100, duration: 300 });
console.log(`quality check: ${cases.length} cases as tavro capture --require`);
