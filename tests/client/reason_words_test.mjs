// Every code of the driver's failure reasons has the page's words for the
// person at the till and a row of README's "Troubleshooting" table, and the
// page has words for no code the driver lacks. Arguments: the driver's list
// of codes (driver/reason/failure_note.cpp), README.md.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { reasonWords } from "../../tools/tavro/serve/web/reason_words.js";

const list = readFileSync(process.argv[2], "utf8").match(/REASON_CODE_NAMES = \{([^}]*)\}/);
assert.ok(list, "no REASON_CODE_NAMES in the driver's list");
const codes = [...list[1].matchAll(/"([a-z_]+)"/g)].map((match) => match[1]);
assert.ok(codes.length >= 19, `the driver lists ${codes.length} codes`);

const readme = readFileSync(process.argv[3], "utf8");
const troubleshooting = readme.slice(readme.indexOf("\n## Troubleshooting"));
const rows = [...troubleshooting.matchAll(/^\| `([a-z_]+)`:/gm)].map((match) => match[1]);
for (const code of codes) {
    const words = reasonWords(code);
    assert.ok(words && words.endsWith("."), `the page has no words for ${code}`);
    assert.ok(rows.includes(code), `README's Troubleshooting has no row for ${code}`);
}
assert.deepEqual(rows.filter((code) => !codes.includes(code)), [], "README rows for codes the driver lacks");
for (const notACode of ["", "toString", "__proto__", "PORT_BUSY"]) {
    assert.equal(reasonWords(notACode), null, notACode);
}
console.log(`reason words: ${codes.length} codes, each with the page's words and a README row`);
