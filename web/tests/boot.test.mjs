// Run: programs boot in the page as vellacor-check boots them, and the canvas equals
// --screen-png (all of video RAM) and --screen-png-visible (what a TV shows) of the same
// screen, pixel for pixel: the greeting, a cc65 program, the graphics example on a C1P and on
// a C2/C4 with colour, and a character ROM of the user's own. Nothing is fetched from outside
// the page's own files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openBrowser, openPage, sourceDir } from './browser.mjs';
import { scratch, tool, decodePng, canvasPixels, insertDisk, waitForScreen, fill, openTab } from './support.mjs';

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser?.close(); });

const example = (name) => join(sourceDir, 'examples', name, `${name}.bin`);
const cases = [
  { name: 'the greeting on a C1P', program: example('greeting'), shows: 'HELLO FROM VELLACOR' },
  { name: 'a cc65 program on a C1P', program: example('hello'), shows: 'BOOTED BY VELLACOR' },
  { name: 'the graphics example on a C1P', program: example('graphics'), run: 200000 },
  { name: 'the graphics example on a C2/C4, in colour', program: example('graphics'), eightInch: true,
    machine: 'c2c4', run: 200000 },
  { name: 'the greeting with a character ROM of the user\'s own', program: example('greeting'),
    shows: 'HELLO FROM VELLACOR', chargen: true },
  { name: 'the serial-console system\'s terminal', program: example('greeting'), machine: 'serial',
    run: 200000 },
];

// A character ROM of the test's own: each glyph a pattern of its code.
function chargenBytes() {
  return Buffer.from(Array.from({ length: 2048 }, (_, i) => ((i >> 3) * 37 + (i & 7) * 11) & 0xff));
}

for (const c of cases) {
  test(c.name, async () => {
    const folder = scratch();
    const image = join(folder, 'prog.65d');
    assert.equal(tool('vellacor', [...(c.eightInch ? ['-8'] : []), '-l0200', c.program, image], folder).status, 0);
    const options = ['--screen-png', 'all.png', '--screen-png-visible', 'tv.png'];
    if (c.chargen) {
      writeFileSync(join(folder, 'chargen.rom'), chargenBytes());
      options.push('--chargen', 'chargen.rom');
    }
    const check = tool('vellacor-check', [...(c.machine ? ['--machine', c.machine] : []),
      ...(c.shows ? ['--until', c.shows] : ['--run', String(c.run)]), ...options, image], folder);
    assert.equal(check.status, 0, check.out + check.err);

    const { page, errors, requests } = await openPage(browser);
    if (c.machine) await fill(page, '#machine', c.machine);
    if (c.chargen) await (await page.$('#chargen-file')).uploadFile(join(folder, 'chargen.rom'));
    await insertDisk(page, 0, image);
    await page.click('#power');
    if (c.shows) await waitForScreen(page, c.shows);
    // The program's screen stays as it is once drawn: the page runs on to the checker's moment.
    await page.waitForFunction(() => globalThis.vellacor.core.cycles() > 2000000, { timeout: 20000 });
    for (const [view, png] of [['tv', 'tv.png'], ['all', 'all.png']]) {
      await fill(page, '#view', view);
      await new Promise((r) => setTimeout(r, 100));
      const expected = decodePng(readFileSync(join(folder, png)));
      const shown = await canvasPixels(page);
      assert.deepEqual([shown.width, shown.height], [expected.width, expected.height], view);
      assert.ok(shown.rgba.equals(expected.rgba), `the canvas (${view}) is ${png}, pixel for pixel`);
    }
    assert.deepEqual(errors, []);
    assert.deepEqual(requests.filter((url) => !/^(file|data|blob):/.test(url)), [], 'nothing is fetched from outside');
    await page.browserContext().close();
  });
}
