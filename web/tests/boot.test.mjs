// Run: programs boot in the page as vellacor-check boots them, and the canvas equals
// --screen-png (all of video RAM) and --screen-png-visible (what a TV shows) of the same
// screen, pixel for pixel: the greeting, a cc65 program, the graphics example on a C1P and on
// a C2/C4 with colour, and a character ROM of the user's own. Nothing is fetched from outside
// the page's own files. A text of several lines written in Type a text reaches a program as
// --type-file types it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { openBrowser, openPage, sourceDir } from './browser.mjs';
import { scratch, tool, cc65, decodePng, canvasPixels, insertDisk, waitForScreen, fill, openTab } from './support.mjs';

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

// A cc65 program that reads three lines, each after a prompt of its own, echoing what it reads,
// and then says that it has them.
const linesProgram = `#include <conio.h>
int main(void) {
  unsigned char lines = 0;
  char c;
  clrscr();
  gotoxy(0, 2);
  cputs("> ");
  while (lines < 3) {
    c = cgetc();
    if (c == '\\r') {
      ++lines;
      cputs("\\r\\n> ");
    } else if (c >= ' ') {
      cputc(c);
    }
  }
  cputs("3 LINES");
  for (;;) {
  }
  return 0;
}
`;
const noCc65 = spawnSync('cl65', ['--version']).error
  ? 'cl65 (cc65) is not installed: a text of several lines typed into a program is not tested' : false;

// The screen's lines down to the last that shows anything.
const shownLines = (text) => {
  const lines = text.split('\n');
  while (lines.length && lines[lines.length - 1].trim() === '') lines.pop();
  return lines;
};

test('a text of several lines written in Type a text is typed as --type-file types it', { skip: noCc65 }, async () => {
  const folder = scratch();
  writeFileSync(join(folder, 'lines.c'), linesProgram);
  cc65('lines.c', 'lines.bin', folder);
  assert.equal(tool('vellacor', ['-l0200', 'lines.bin', 'lines.65d'], folder).status, 0);
  const text = 'FIRST LINE\nSECOND\nTHIRD\n';
  writeFileSync(join(folder, 'text.txt'), text);
  const check = tool('vellacor-check', ['--type-file', 'text.txt', '--until', '3 LINES', '--screen', 'lines.65d'], folder);
  assert.equal(check.status, 0, check.out + check.err);
  const expected = shownLines(check.out.slice(check.out.indexOf('  screen:\n') + '  screen:\n'.length));

  const { page, errors } = await openPage(browser);
  await insertDisk(page, 0, join(folder, 'lines.65d'));
  await page.click('#power');
  await waitForScreen(page, '> ');
  // Written as a person writes it: ENTER begins a new line in the box, and types nothing yet.
  await page.click('#paste');
  await page.keyboard.type(text);
  assert.equal(await page.$eval('#paste', (e) => e.value), text);
  assert.doesNotMatch(await page.evaluate(() => globalThis.vellacor.core.screenText()), /FIRST/);
  await page.click('#type');
  await waitForScreen(page, '3 LINES');
  assert.deepEqual(shownLines(await page.evaluate(() => globalThis.vellacor.core.screenText())), expected);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});
