// The page in headless chromium, as the tests and the benchmark open it: Debian's chromium
// driven through puppeteer-core, which downloads nothing. Every page error and console error is
// kept, so that a test sees what a user would see as a broken page.
import { launch } from 'puppeteer-core';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const pageDir = process.env.VELLACOR_PAGE;
export const toolsDir = process.env.VELLACOR_TOOLS;
export const sourceDir = process.env.VELLACOR_SOURCE_DIR;
export const testdataDir = process.env.VELLACOR_TESTDATA_DIR;

export async function openBrowser() {
  const args = ['--headless=new', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run',
    '--allow-file-access-from-files'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args,
    userDataDir: mkdtempSync(join(tmpdir(), 'vellacor-chromium-')) });
}

// Opens the page from the file system with `search` as its link's parameters, and waits until
// it is ready. `errors` gathers the page's errors and its console's. Each page gets a browser
// context of its own, with storage of its own, unless `context` names one to open it in again
// (a visit after another); `url` opens it from elsewhere (a static host).
export async function openPage(browser, search = '', { downloads, context, url } = {}) {
  context = context || await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  if (downloads) {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
      ...(context.id ? { browserContextId: context.id } : {}) });
  }
  await page.goto((url || pathToFileURL(join(pageDir, 'index.html')).href) + search);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { page, errors, requests, context };
}
