// A link names the machine, its options and its disks, as the page is published on a static
// host (here a server of the test's own on the loopback address, serving the page's folder and
// a folder of disks beside it): the page fetches the named disks from its own host, powers on
// and types what the link says. A parameter it cannot take is said, not an error of the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, existsSync, mkdirSync } from 'node:fs';
import { join, normalize, extname } from 'node:path';
import { openBrowser, openPage, pageDir, sourceDir } from './browser.mjs';
import { scratch, tool, waitForScreen } from './support.mjs';

let browser, server, base, folder;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
before(async () => {
  browser = await openBrowser();
  folder = scratch();
  mkdirSync(join(folder, 'disks'));
  tool('vellacor', ['-8', '-l0200', join(sourceDir, 'examples/greeting/greeting.bin'), 'disks/greeting8.65d'], folder);
  tool('vellacor', ['-l0200', join(sourceDir, 'examples/keys/keys.bin'), 'disks/keys.hfe'], folder);
  server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const file = path.startsWith('/disks/') ? join(folder, normalize(path)) : join(pageDir, normalize(path));
    if (!existsSync(file) || path.includes('..')) {
      response.writeHead(404, 'Not Found');
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}/index.html`;
});
after(async () => {
  await browser?.close();
  server?.close();
});

test('a link boots a disk on the machine it names, as it names it to be shown', async () => {
  const { page, errors, requests } = await openPage(browser, '?machine=c2c4&view=all&a=disks/greeting8.65d', { url: base });
  await waitForScreen(page, 'HELLO FROM VELLACOR');
  assert.equal(await page.evaluate(() => globalThis.vellacor.core.machineName()), 'C2/C4');
  assert.equal(await page.$eval('#view', (e) => e.value), 'all');
  assert.equal(await page.$eval('#machine', (e) => e.value), 'c2c4');
  assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [1024, 512], 'all of the 64x32 video RAM');
  assert.deepEqual(errors, []);
  const origin = new URL(base).origin;
  assert.deepEqual(requests.filter((url) => !url.startsWith(origin) && !/^(data|blob):/.test(url)), [],
    'nothing but the page\'s own host is asked');
  await page.browserContext().close();
});

test('a link types into the program once it starts', async () => {
  const { page, errors } = await openPage(browser, '?disk=disks/keys.hfe&type=BOB%0D', { url: base });
  await waitForScreen(page, 'HELLO, BOB!');
  assert.equal(await page.$eval('tr.drive[data-drive="0"] .name', (e) => e.textContent), 'keys.hfe');
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test('what a link names that cannot be had is said', async () => {
  const { page, errors } = await openPage(browser, '?machine=zx81&ram=64&b=disks/missing.65d', { url: base });
  await page.waitForFunction(() => document.querySelector('#status').textContent !== '');
  assert.equal(await page.$eval('#status', (e) => e.textContent), [
    'machine=zx81: c1p, c2c4, serial or 400',
    'ram=64: a size in KiB from 1 to 48',
    'b=disks/missing.65d: can\'t fetch it: 404 Not Found',
  ].join('\n'));
  assert.equal(await page.$eval('#power', (e) => e.textContent), 'Power on', 'no disk for A: it stays off');
  assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
  await page.browserContext().close();
});
