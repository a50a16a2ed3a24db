// What the page's tests share: the tools of the native build run in a folder of the test's
// own, PNG files decoded to compare with the canvas, files waited for, and the page's panels
// worked as a person works them.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { toolsDir } from './browser.mjs';

export function scratch() {
  return mkdtempSync(join(tmpdir(), 'vellacor-page-'));
}

// Runs a tool of the native build (vellacor, vellacor-check, vellacor-disk) in `cwd`.
export function tool(name, args, cwd) {
  const run = spawnSync(join(toolsDir, name), args, { cwd, encoding: 'latin1' });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

export function cc65(source, out, cwd) {
  execFileSync('cl65', ['-t', 'osic1p', '-O', '-o', out, source], { cwd });
}

// A PNG file's pixels as RGBA, for the 8-bit grey and RGB pictures that vellacor-check writes.
export function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, type = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('not an 8-bit, non-interlaced PNG');
      type = body[9];
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 6: 4 }[type];
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    for (let k = 0; k < 3; k++) rgba[i * 4 + k] = channels === 1 ? rows[i] : rows[i * channels + k];
    rgba[i * 4 + 3] = 255;
  }
  return { width, height, rgba };
}

// The canvas's pixels, as the page shows them.
export async function canvasPixels(page) {
  const { width, height, data } = await page.$eval('#screen', (canvas) => {
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    return { width: canvas.width, height: canvas.height, data: Array.from(image.data) };
  });
  return { width, height, rgba: Buffer.from(data) };
}

// Waits for the one file a download puts in `folder` (or for the file `name` there), and reads
// it.
export async function downloaded(folder, timeout = 20000, name = null) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (existsSync(folder)) {
      const all = readdirSync(folder);
      const files = all.filter((f) => !f.endsWith('.crdownload') && (name === null || f === name));
      if ((name !== null ? files.length === 1 : files.length === 1 && all.length === 1)
        && !all.some((f) => f.endsWith('.crdownload'))) {
        const path = join(folder, files[0]);
        await new Promise((r) => setTimeout(r, 100));
        return { name: files[0], path, bytes: readFileSync(path) };
      }
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download in ${folder}`);
}

export function fileExists(path) {
  return existsSync(path);
}

// The page's panels as a person works them.
export async function openTab(page, tab) {
  await page.click(`#tab-${tab}`);
}

export async function insertDisk(page, drive, path) {
  const input = await page.$(`tr.drive[data-drive="${drive}"] input[type=file]`);
  await input.uploadFile(path);
  await page.waitForFunction((d) => document.querySelector(`tr.drive[data-drive="${d}"] .name`).textContent !== 'empty'
    || document.querySelector('#status').classList.contains('error'), {}, drive);
}

export async function fill(page, selector, value) {
  await page.$eval(selector, (e, v) => {
    e.value = v;
    e.dispatchEvent(new Event('input', { bubbles: true }));
    e.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

export async function screenText(page) {
  return page.evaluate(() => globalThis.vellacor.core.screenText());
}

export async function waitForScreen(page, text, timeout = 20000) {
  await page.waitForFunction((t) => globalThis.vellacor.core.screenText().includes(t), { timeout }, text);
}

// A key pressed as a person presses it: down, held for a while, let go.
export async function press(page, key, hold = 80, gap = 80) {
  await page.keyboard.down(key);
  await new Promise((r) => setTimeout(r, hold));
  await page.keyboard.up(key);
  await new Promise((r) => setTimeout(r, gap));
}

export async function typeKeys(page, text) {
  for (const c of text) await press(page, c === '\r' ? 'Enter' : c);
}

// OS65D's system disk in drive A, powered on and unlocked as a person does it: the menu's
// option 2 and RETURN, typed as key events, to BASIC's OK.
export async function bootOs65dUnlocked(page, systemDisk) {
  await insertDisk(page, 0, systemDisk);
  await page.click('#power');
  await waitForScreen(page, 'Selection?', 30000);
  await page.focus('#screen');
  await press(page, '2');
  await press(page, 'Enter');
  await waitForScreen(page, 'OK', 10000);
}
