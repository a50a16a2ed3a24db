// OS65D 3.2 in the page, as a person uses it: the genuine system disk (../shared/testdata; the
// test skips, saying so, without it) boots, 2 and RETURN typed as key events unlock it, a BASIC
// line typed and PUT into TRACE; the disk downloaded from drive A lists that line with
// vellacor-disk, and the page keeps it, written, for the next visit, until it is told to forget.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openBrowser, openPage, testdataDir } from './browser.mjs';
import { scratch, tool, downloaded, typeKeys, bootOs65dUnlocked } from './support.mjs';

const systemDisk = join(testdataDir || '', 'os65d', 'os65d-3.2-c1p.65d');
const skip = existsSync(systemDisk) ? false
  : `the OS65D 3.2 system disk is not at ${systemDisk} (../shared/testdata): OS65D in the page is not tested`;

test('OS65D boots, unlocks, PUTs a typed line, and the disk keeps it', { skip, timeout: 180000 }, async () => {
  const browser = await openBrowser();
  try {
    const folder = scratch();
    const downloads = join(folder, 'downloads');
    const { page, errors, context } = await openPage(browser, '', { downloads });
    await bootOs65dUnlocked(page, systemDisk);
    await typeKeys(page, 'NEW\r10 PRINT "HI"\rDISK!"PU TRACE"\r');
    // The PUT writes track 29 and reads it back; then OS65D's prompt comes again.
    await page.waitForFunction(() => {
      const drive = globalThis.vellacor.core.drive(0);
      return drive.written && !drive.light;
    }, { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 1500));
    assert.doesNotMatch(await page.evaluate(() => globalThis.vellacor.core.screenText()), /ERR/);
    assert.equal(await page.$eval('tr.drive[data-drive="0"] .written', (e) => e.textContent), 'written');
    await page.click('tr.drive[data-drive="0"] .save-65d');
    const saved = await downloaded(downloads);
    assert.equal(saved.name, 'os65d-3.2-c1p.65d');
    const listed = tool('vellacor-disk', ['list', saved.path, 'TRACE'], folder);
    assert.equal(listed.status, 0, listed.err);
    assert.equal(listed.out, ' 10 PRINT "HI"\r\n');
    assert.deepEqual(errors, []);

    // The next visit finds the disk in drive A as the machine left it.
    await page.close();
    const again = await openPage(browser, '', { context, downloads: join(folder, 'again') });
    assert.equal(await again.page.$eval('tr.drive[data-drive="0"] .name', (e) => e.textContent), 'os65d-3.2-c1p.65d');
    await again.page.click('tr.drive[data-drive="0"] .save-65d');
    const kept = await downloaded(join(folder, 'again'));
    assert.ok(kept.bytes.equals(saved.bytes), 'the disk is kept with what the machine wrote');
    // Until it is told to forget.
    await again.page.click('#forget');
    await again.page.waitForFunction(() => document.querySelector('#storage-note').textContent.startsWith('Forgotten'));
    await again.page.close();
    const last = await openPage(browser, '', { context });
    assert.equal(await last.page.$eval('tr.drive[data-drive="0"] .name', (e) => e.textContent), 'empty');
    assert.deepEqual([...again.errors, ...last.errors], []);
  } finally {
    await browser.close();
  }
});
