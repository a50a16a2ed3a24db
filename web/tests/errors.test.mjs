// What goes wrong gets the tools' own messages in the page, and no page error: a damaged HFE
// file, a file that is no disk image, a disk of the other size, ROM files of the wrong size, a
// BASIC ROM where the machine has no socket, a program too big for the disk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openBrowser, openPage, sourceDir } from './browser.mjs';
import { scratch, tool, insertDisk, fill } from './support.mjs';

let browser, folder, greeting, greeting8;
before(async () => {
  browser = await openBrowser();
  folder = scratch();
  greeting = join(folder, 'greeting.65d');
  greeting8 = join(folder, 'greeting8.65d');
  const program = join(sourceDir, 'examples/greeting/greeting.bin');
  tool('vellacor', ['-l0200', program, greeting], folder);
  tool('vellacor', ['-8', '-l0200', program, greeting8], folder);
  tool('vellacor', ['-l0200', program, join(folder, 'good.hfe')], folder);
  // An HFE file whose track list points past its end, and one cut short.
  const hfe = Buffer.from(readFileSync(join(folder, 'good.hfe')));
  hfe.writeUInt16LE(0x7fff, 512);
  writeFileSync(join(folder, 'damaged.hfe'), hfe);
  writeFileSync(join(folder, 'short.hfe'), hfe.subarray(0, 600));
  writeFileSync(join(folder, 'junk.bin'), Buffer.alloc(1000, 0x55));
  writeFileSync(join(folder, 'small.rom'), Buffer.alloc(100, 0xea));
  writeFileSync(join(folder, 'big.rom'), Buffer.alloc(5000, 0xea));
  writeFileSync(join(folder, 'basic.rom'), Buffer.alloc(8000, 0xea));
  writeFileSync(join(folder, 'basic8k.rom'), Buffer.alloc(8192, 0xea));
  writeFileSync(join(folder, 'chargen.rom'), Buffer.alloc(2047, 0xff));
});
after(async () => { await browser?.close(); });


// The line vellacor-check writes to standard error, without its name and the usage hint.
function checkError(args) {
  const run = tool('vellacor-check', args, folder);
  assert.equal(run.status, 2, run.out + run.err);
  const line = run.err.split('\n')[0];
  assert.ok(line.startsWith('vellacor-check: '), line);
  return line.slice('vellacor-check: '.length);
}

const diskCases = [
  { name: 'a damaged HFE file in drive A', drive: 0, file: 'damaged.hfe', args: ['damaged.hfe'] },
  { name: 'an HFE file cut short in drive B', drive: 1, file: 'short.hfe', args: ['--drive-b', 'short.hfe', 'greeting.65d'] },
  { name: 'a file that is no disk image in drive C', drive: 2, file: 'junk.bin', args: ['--drive-c', 'junk.bin', 'greeting.65d'] },
];
for (const c of diskCases) {
  test(c.name, async () => {
    const expected = checkError(c.args);
    const { page, errors } = await openPage(browser);
    await insertDisk(page, c.drive, join(folder, c.file));
    assert.equal(await page.$eval('#status', (e) => e.textContent), expected);
    assert.ok(await page.$eval('#status', (e) => e.classList.contains('error')));
    assert.equal(await page.$eval(`tr.drive[data-drive="${c.drive}"] .name`, (e) => e.textContent), 'empty');
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
}

test('a file that is no disk image in drive A', async () => {
  const run = tool('vellacor-check', ['junk.bin'], folder);
  const { page, errors } = await openPage(browser);
  await insertDisk(page, 0, join(folder, 'junk.bin'));
  assert.equal(await page.$eval('#status', (e) => e.textContent), run.out.split('\n')[0]);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test('a disk of the other size than drive A\'s', async () => {
  const expected = checkError(['--drive-b', 'greeting8.65d', 'greeting.65d']);
  const { page, errors } = await openPage(browser);
  await insertDisk(page, 0, greeting);
  await insertDisk(page, 1, greeting8);
  await page.waitForFunction(() => document.querySelector('#status').classList.contains('error'));
  assert.equal(await page.$eval('#status', (e) => e.textContent), expected);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

const romCases = [
  { name: 'a ROM dump too small', input: '#rom-file', file: 'small.rom', option: '--rom' },
  { name: 'a ROM dump too large', input: '#rom-file', file: 'big.rom', option: '--rom' },
  { name: 'a BASIC ROM of the wrong size', input: '#basic-file', file: 'basic.rom', option: '--basic' },
  { name: 'a character ROM of the wrong size', input: '#chargen-file', file: 'chargen.rom', option: '--chargen' },
];
for (const c of romCases) {
  test(c.name, async () => {
    const expected = checkError([c.option, c.file, 'greeting.65d']);
    const { page, errors } = await openPage(browser);
    await (await page.$(c.input)).uploadFile(join(folder, c.file));
    await page.waitForFunction(() => document.querySelector('#machine-message').textContent !== '');
    assert.equal(await page.$eval('#machine-message', (e) => e.textContent), expected);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
}

test('a BASIC ROM on the serial-console system', async () => {
  const expected = checkError(['--machine', 'serial', '--basic', 'basic8k.rom', 'greeting.65d']);
  const { page, errors } = await openPage(browser);
  await fill(page, '#machine', 'serial');
  await (await page.$('#basic-file')).uploadFile(join(folder, 'basic8k.rom'));
  await page.waitForFunction(() => document.querySelector('.file-row[data-file="1"] .file-name').textContent === 'basic8k.rom');
  await insertDisk(page, 0, greeting);
  await page.click('#power');
  assert.equal(await page.$eval('#status', (e) => e.textContent), expected);
  assert.equal(await page.$eval('#power', (e) => e.textContent), 'Power on', 'the machine stays off');
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test('a program too big for the disk', async () => {
  writeFileSync(join(folder, 'big.bin'), Buffer.alloc(75666, 1));
  const run = tool('vellacor', ['-l0200', 'big.bin', 'big.65d'], folder);
  assert.equal(run.status, 1);
  const { page, errors } = await openPage(browser);
  await page.click('#tab-build');
  await (await page.$('#program-file')).uploadFile(join(folder, 'big.bin'));
  await page.click('#build-boot');
  await page.waitForFunction(() => document.querySelector('#build-message').textContent !== '');
  assert.equal(await page.$eval('#build-message', (e) => e.textContent), run.err);
  assert.equal(await page.$eval('tr.drive[data-drive="0"] .name', (e) => e.textContent), 'empty');
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});
