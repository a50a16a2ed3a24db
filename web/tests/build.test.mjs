// Build: images made in the page equal vellacor's for a table of settings, byte for byte, with
// the same warnings and errors, as a person makes them in the Build panel; after a build that
// succeeds the page says what it made (vellacor itself says nothing then).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, existsSync, readdirSync, statSync } from 'node:fs';
import { join, basename } from 'node:path';
import { openBrowser, openPage, sourceDir } from './browser.mjs';
import { scratch, tool, downloaded, openTab, fill } from './support.mjs';

const greeting = join(sourceDir, 'examples/greeting/greeting.bin');
const hello = join(sourceDir, 'examples/hello/hello.bin');
let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser?.close(); });

// Each case: the program, the settings as the panel takes them, the button, and the output's
// name; vellacor's command line is made from the same settings. `at`: the load and execution
// addresses that the page says the program got.
const cases = [
  { name: 'the greeting at $0200', program: greeting, load: '0200', at: ['$0200', '$0200'] },
  { name: 'an 8-inch disk with an execution address and a label', program: greeting, size: '8',
    load: '0200', exec: '0203', label: 'MY GAMES DISK', at: ['$0200', '$0203'] },
  { name: 'a cc65 program as an HFE file', program: hello, load: '0200', hfe: true, at: ['$0200', '$0200'] },
  { name: 'addresses that are not hex digits, with warnings', program: greeting, load: '0x200',
    exec: 'ZZ', at: ['$0000', '$0000'] },
  { name: 'a label longer than 64 lines, with a warning', program: greeting, load: '0200',
    label: 'L'.repeat(400), at: ['$0200', '$0200'] },
  { name: 'an address of five digits on an 8-inch HFE file', program: greeting, size: '8',
    load: '12345', hfe: true, at: ['$1234', '$1234'] },
  { name: 'the largest program of a 5.25-inch disk', bytes: 75665, load: '0200', at: ['$0200', '$0200'] },
  { name: 'a program too big for the disk', bytes: 75666, load: '0200', fails: true },
  { name: 'an empty program', bytes: 0, load: '0200', fails: true },
  { name: 'no load address', program: greeting, load: '', fails: true },
];

for (const c of cases) {
  test(c.name, async () => {
    const folder = scratch();
    const downloads = join(folder, 'downloads');
    let program = c.program;
    if (!program) {
      program = join(folder, 'prog.bin');
      writeFileSync(program, Buffer.from(Array.from({ length: c.bytes }, (_, i) => (i * 7 + 3) & 0xff)));
    }
    const output = (c.hfe ? 'out.hfe' : 'out.65d');
    const args = [];
    if (c.size === '8') args.push('-8');
    if (c.load) args.push(`-l${c.load}`);
    if (c.exec) args.push(`-e${c.exec}`);
    if (c.label) args.push(`-n${c.label}`);
    args.push(program, output);
    const cli = tool('vellacor', args, folder);

    const { page, errors } = await openPage(browser, '', { downloads });
    await openTab(page, 'build');
    await (await page.$('#program-file')).uploadFile(program);
    await fill(page, '#load', c.load);
    await fill(page, '#exec', c.exec || '');
    await fill(page, '#size', c.size || '5');
    await fill(page, '#label', c.label || '');
    await page.click(c.hfe ? '#build-hfe' : '#build-65d');
    if (c.fails) {
      await page.waitForFunction(() => document.querySelector('#build-message').textContent !== '');
    }
    const file = c.fails ? null : await downloaded(downloads);
    const message = await page.$eval('#build-message', (e) => e.textContent);
    if (c.fails) {
      assert.equal(message, cli.err, 'the messages are vellacor\'s, byte for byte');
      assert.equal(await page.$eval('#build-message', (e) => e.classList.contains('error')), true);
      assert.notEqual(cli.status, 0);
      await new Promise((r) => setTimeout(r, 300));
      assert.ok(!existsSync(downloads) || readdirSync(downloads).length === 0, 'nothing is downloaded');
    } else {
      assert.equal(cli.status, 0, cli.err);
      const name = basename(program, '.bin') + (c.hfe ? '.hfe' : '.65d');
      assert.equal(file.name, name);
      // vellacor's warnings, byte for byte, then what was made: the file, its size, the program's
      // size and its addresses.
      const count = (n) => n.toLocaleString('en-US');
      const made = `made ${name} (${count(statSync(join(folder, output)).size)} bytes): the program's `
        + `${count(statSync(program).size)} bytes load at ${c.at[0]} and start at ${c.at[1]}`;
      assert.equal(message, cli.err + made);
      assert.equal(await page.$eval('#build-message', (e) => e.classList.contains('error')), false);
      assert.ok(file.bytes.equals(readFileSync(join(folder, output))), 'the image is vellacor\'s, byte for byte');
    }
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
}
