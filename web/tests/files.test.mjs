// Files: vellacor-disk's commands on the disk in a drive, with its code and messages: the
// directory as `dir --long` gives it, a BASIC file put (tokenized) and listed, renamed,
// downloaded and removed, a blank disk formatted; each disk the page leaves equals the one the
// tool leaves, byte for byte. Then a BASIC file put on OS65D's own disk while OS65D runs, at its
// prompt, is there for its next LOAD, and runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { openBrowser, openPage, testdataDir } from './browser.mjs';
import { scratch, tool, downloaded, insertDisk, fill, openTab, waitForScreen, bootOs65dUnlocked } from './support.mjs';

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser?.close(); });

const squares = '10 PRINT "SQUARES"\n20 FOR I=1 TO 4:PRINT I*I;:NEXT\n30 IF I=5 THEN PRINT "DONE"\n';
const text = (page, id) => page.$eval(id, (e) => e.textContent);
const says = async (page, expected, error = false) => {
  await page.waitForFunction((t) => document.querySelector('#files-message').textContent === t, { timeout: 5000 }, expected)
    .catch(() => {});
  assert.equal(await text(page, '#files-message'), expected);
  assert.equal(await page.$eval('#files-message', (e) => e.classList.contains('error')), error);
};
// What the tool says of a change: its warnings on standard error (without its name), then its
// lines.
const toolSays = (run) => run.err.replace(/^vellacor-disk: /gm, '') + run.out;
// The tool's one line on standard error, without its name.
const toolError = (run) => {
  assert.equal(run.status, 2);
  return run.err.replace(/^vellacor-disk: /, '').replace(/\n$/, '');
};

test('the commands on a drive\'s disk are vellacor-disk\'s', async () => {
  const folder = scratch();
  writeFileSync(join(folder, 'squares.bas'), squares);
  assert.equal(tool('vellacor-disk', ['format', 'data.65d', '-5', '-n', 'MY PROGRAMS'], folder).status, 0);
  copyFileSync(join(folder, 'data.65d'), join(folder, 'blank.65d'));
  const { page, errors } = await openPage(browser, '', { downloads: join(folder, 'downloads') });
  await insertDisk(page, 0, join(folder, 'data.65d'));
  await openTab(page, 'files');

  // put: the tokenized file, the tool's words, the directory, the disk.
  const put = tool('vellacor-disk', ['put', 'data.65d', 'squares.bas', 'SQUARE'], folder);
  assert.equal(put.status, 0, put.err);
  await (await page.$('#put-file')).uploadFile(join(folder, 'squares.bas'));
  await fill(page, '#put-name', 'SQUARE');
  await page.click('#put');
  await says(page, toolSays(put));
  const dir = tool('vellacor-disk', ['dir', '--long', 'data.65d'], folder);
  assert.equal(await text(page, '#dir'), dir.out);
  await page.click('tr.drive[data-drive="0"] .save-65d');
  const saved = await downloaded(join(folder, 'downloads'));
  assert.ok(saved.bytes.equals(readFileSync(join(folder, 'data.65d'))), 'the disk is the tool\'s, byte for byte');

  // list, and get.
  await fill(page, '#file-name', 'square');
  await page.click('#list');
  await page.waitForFunction(() => document.querySelector('#file-view').textContent !== '');
  assert.equal(await text(page, '#file-view'), tool('vellacor-disk', ['list', 'data.65d', 'SQUARE'], folder).out);

  // rename, then what cannot be done, then remove.
  const renamed = tool('vellacor-disk', ['rename', 'data.65d', 'SQUARE', 'SQ'], folder);
  await fill(page, '#new-name', 'SQ');
  await page.click('#rename');
  await says(page, toolSays(renamed));
  await fill(page, '#file-name', 'SQUARE');
  await page.click('#remove');
  await says(page, toolError(tool('vellacor-disk', ['rm', 'data.65d', 'SQUARE'], folder)), true);
  await (await page.$('#put-file')).uploadFile(join(folder, 'squares.bas'));
  await fill(page, '#put-name', '1X');
  await page.click('#put');
  await says(page, toolError(tool('vellacor-disk', ['put', 'data.65d', 'squares.bas', '1X'], folder)), true);
  const removed = tool('vellacor-disk', ['rm', 'data.65d', 'SQ'], folder);
  await fill(page, '#file-name', 'SQ');
  await page.click('#remove');
  await says(page, toolSays(removed));
  assert.equal(await text(page, '#dir'), tool('vellacor-disk', ['dir', '--long', 'data.65d'], folder).out);

  // A blank disk formatted into drive B.
  const formatted = tool('vellacor-disk', ['format', 'MY-DISK.65d', '-5', '-n', 'MY DISK'], folder);
  await fill(page, '#files-drive', '1');
  await fill(page, '#format-label', 'MY DISK');
  await page.click('#format');
  await says(page, toolSays(formatted));
  assert.equal(await text(page, 'tr.drive[data-drive="1"] .name'), 'MY-DISK.65d');
  await page.click('tr.drive[data-drive="1"] .save-65d');
  const blank = await downloaded(join(folder, 'downloads'), 20000, 'MY-DISK.65d');
  assert.ok(blank.bytes.equals(readFileSync(join(folder, 'MY-DISK.65d'))), 'the blank disk is the tool\'s');
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

const systemDisk = join(testdataDir || '', 'os65d', 'os65d-3.2-c1p.65d');
const skip = existsSync(systemDisk) ? false
  : `the OS65D 3.2 system disk is not at ${systemDisk} (../shared/testdata): a BASIC file run under OS65D is not tested`;

test('a BASIC file put on OS65D\'s disk while it runs is there for its next LOAD', { skip, timeout: 120000 }, async () => {
  const folder = scratch();
  writeFileSync(join(folder, 'squares.bas'), squares);
  copyFileSync(systemDisk, join(folder, 'os65d-3.2-c1p.65d'));
  const { page, errors } = await openPage(browser);
  await bootOs65dUnlocked(page, systemDisk);
  // The file goes onto the disk in drive A while OS65D waits at its prompt.
  await openTab(page, 'files');
  await (await page.$('#put-file')).uploadFile(join(folder, 'squares.bas'));
  await page.click('#put');
  await page.waitForFunction(() => document.querySelector('#files-message').textContent.includes('put '));
  const put = tool('vellacor-disk', ['put', 'os65d-3.2-c1p.65d', 'squares.bas', 'square'], folder);
  assert.equal(await text(page, '#files-message'), toolSays(put));
  assert.equal(await page.evaluate(() => globalThis.vellacor.core.isOn()), true);
  await fill(page, '#paste', 'DISK!"LO SQUARE"\nRUN\n');
  await page.click('#type');
  await waitForScreen(page, '1  4  9  16', 30000);
  await waitForScreen(page, 'DONE', 10000);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});
