// The page's speed, against the native build on the same work (bench/session_speed.cpp), in
// headless Chromium: a benchmark, not a test. Run it after both builds:
//
//   VELLACOR_PAGE=build-web/web/page VELLACOR_TOOLS=build node web/bench/speed.mjs [OS65D.65d]
//
// It prints, for a cc65 loop from reset (web/bench/busy.c) and for OS65D idle at its OK (the
// system disk given, or ../shared/testdata's), the machine's cycles a second in the page (its
// first run in a fresh page, then the median of seven) and natively (the median of seven), the
// two taking turns, and the median of the pairs' ratios; the page's time to its first screen, opened from a static
// host (a server of its own on the loopback address) with a link that boots a disk; and how
// closely real time holds the machine's clock over 3 s.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, mkdtempSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, extname, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser, openPage, pageDir, toolsDir } from '../tests/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const folder = mkdtempSync(join(tmpdir(), 'vellacor-speed-'));
const cycles = 100_000_000;
const busy = join(folder, 'busy.65d');
execFileSync(join(toolsDir, 'vellacor'), ['-l0200', join(here, 'busy.bin'), busy]);
const os65d = process.argv[2] || join(here, '../../../shared/testdata/os65d/os65d-3.2-c1p.65d');
const works = [{ name: 'a cc65 loop from reset', disk: busy, os65d: false }];
if (existsSync(os65d)) works.push({ name: 'OS65D idle at OK', disk: os65d, os65d: true });
else console.log(`(no OS65D system disk at ${os65d}: OS65D idle is not measured)`);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const millions = (rate) => `${(rate / 1e6).toFixed(0)} M`;

// The page and the native build take turns, a round each, so that what else the host runs
// weighs on both alike; each pair gives a ratio, and the median of the ratios is the figure.
const pairs = 7;
const browser = await openBrowser();
const rows = [];
for (const work of works) {
  const { page } = await openPage(browser);
  const input = await page.$('tr.drive[data-drive="0"] input[type=file]');
  await input.uploadFile(work.disk);
  await page.waitForFunction(() => document.querySelector('tr.drive[data-drive="0"] .name').textContent !== 'empty');
  await page.click('#power');
  if (work.os65d) {
    await page.waitForFunction(() => globalThis.vellacor.core.screenText().includes('Selection?'), { timeout: 60000 });
    await page.evaluate(() => globalThis.vellacor.core.type('2\r'));
    await page.waitForFunction(() => globalThis.vellacor.core.screenText().includes('OK'), { timeout: 60000 });
  }
  await page.click('#pause');
  const pageRound = () => page.evaluate((n) => {
    const core = globalThis.vellacor.core;
    const t0 = performance.now();
    core.run(n);
    return n / ((performance.now() - t0) / 1000);
  }, cycles);
  const nativeRound = () => {
    const out = execFileSync(join(toolsDir, 'bench', 'session_speed'),
      [work.disk, ...(work.os65d ? ['--os65d'] : []), '--cycles', String(cycles), '--rounds', '1'], { encoding: 'utf8' });
    return Number(/best (\d+)/.exec(out)[1]);
  };
  const first = await pageRound();
  const pageRates = [], nativeRates = [], ratios = [];
  for (let i = 0; i < pairs; i++) {
    const n = nativeRound();
    const p = await pageRound();
    nativeRates.push(n);
    pageRates.push(p);
    ratios.push(p / n);
  }
  rows.push({ work: work.name, first, page: median(pageRates), native: median(nativeRates), ratio: median(ratios),
    low: Math.min(...ratios), high: Math.max(...ratios) });
  await page.browserContext().close();
}

// The first screen, from a static host, and real time over 3 s.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
copyFileSync(busy, join(folder, 'disk.65d'));
const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname));
  const file = path === '/disk.65d' ? join(folder, 'disk.65d') : join(pageDir, path);
  if (path.includes('..') || !existsSync(file)) { response.writeHead(404); response.end(); return; }
  response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
  response.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const firsts = [];
for (let i = 0; i < 5; i++) {
  const { page } = await openPage(browser, '?a=disk.65d', { url });
  await page.waitForFunction(() => performance.getEntriesByName('vellacor-first-screen').length > 0, { timeout: 30000 });
  firsts.push(await page.evaluate(() => performance.getEntriesByName('vellacor-first-screen')[0].startTime));
  if (i === 4) {
    const drift = [];
    for (let round = 0; round < 3; round++) {
      drift.push(await page.evaluate(async () => {
        const core = globalThis.vellacor.core;
        const c0 = core.cycles();
        const t0 = performance.now();
        await new Promise((r) => setTimeout(r, 3000));
        const machine = (core.cycles() - c0) / core.clockHz();
        return machine / ((performance.now() - t0) / 1000) - 1;
      }));
    }
    rows.realTime = drift;
  }
  await page.browserContext().close();
}
server.close();
await browser.close();

console.log(`| work | page, first run | page, median | native, median | page / native, median of ${pairs} pairs (range) |`);
console.log('|---|---|---|---|---|');
for (const r of rows) {
  console.log(`| ${r.work} | ${millions(r.first)} | ${millions(r.page)} | ${millions(r.native)} | ${r.ratio.toFixed(2)}x (${r.low.toFixed(2)}-${r.high.toFixed(2)}) |`);
}
console.log(`time to the first screen (a link booting the loop's disk, from a static host): median ${median(firsts).toFixed(0)} ms (${firsts.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`real time over 3 s, the machine's clock against the host's: ${rows.realTime.map((d) => `${(d * 100).toFixed(3)}%`).join(', ')}`);
