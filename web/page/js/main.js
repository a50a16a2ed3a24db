// The page: the machine run in real time on its canvas, its keys, its drives, the Machine,
// Build and Files panels, what is kept between visits and what a link names.
import { loadCore } from './core.js';
import { readParameters, nameInUrl } from './params.js';
import { keyCode, withShiftLock } from './keys.js';
import { openStorage, keep, recall, drop, forget } from './storage.js';
import { drawPicture } from './screen.js';
import { setUpFiles } from './files.js';

const $ = (id) => document.getElementById(id);
const letters = ['A', 'B', 'C', 'D'];
const speeds = { real: 1, fast: 4 };
const fileKeys = ['rom', 'basic', 'chargen'];
const fileNone = ['the stand-in ROM', 'none: the socket is empty', "Vellacor's glyphs"];

function isHfe(bytes) {
  const signature = 'HXCPICFE';
  if (bytes.length < signature.length) return false;
  for (let i = 0; i < signature.length; i++) if (bytes[i] !== signature.charCodeAt(i)) return false;
  return true;
}

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function download(name, bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

const address = (value) => `$${value.toString(16).toUpperCase().padStart(4, '0')}`;
const count = (n) => n.toLocaleString('en-US');
function madeLine(name, size, programSize, load, exec) {
  return `made ${name} (${count(size)} bytes): the program's ${count(programSize)} bytes load at `
    + `${address(load)} and start at ${address(exec)}`;
}

function show(element, text, error = false) {
  element.textContent = text;
  element.classList.toggle('error', error);
}

async function fileBytes(file) {
  return new Uint8Array(await file.arrayBuffer());
}

async function start() {
  const core = await loadCore(globalThis.createVellacorCore);
  const db = await openStorage();
  const app = {
    core, db,
    paused: false,
    speed: 'real',
    view: 'tv',
    shiftLock: true,
    owed: 0,
    last: performance.now(),
    drives: letters.map(() => ({ name: '', hfe: false, kept: null })),
    held: new Map(),
    pendingType: null,
    firstScreen: false,
    keptAt: 0,
  };
  globalThis.vellacor = app;
  const status = $('status');
  const canvas = $('screen');

  // ------------------------------------------------------------------------------------------
  // The drives.
  const rows = letters.map((letter, d) => {
    const tr = document.createElement('tr');
    tr.className = 'drive';
    tr.dataset.drive = d;
    tr.innerHTML = `<td>${letter}</td><td><span class="light" title="the drive's light"></span></td>
      <td class="name">empty</td><td class="track"></td><td class="written"></td>
      <td><span class="pair"><label class="pick"><input type="file" aria-label="a disk for drive ${letter}" hidden><button type="button">Disk…</button></label>
      <button type="button" class="eject">Eject</button></span>
      <span class="pair"><button type="button" class="save-65d">.65d</button>
      <button type="button" class="save-hfe">.hfe</button></span></td>`;
    $('drives').tBodies[0].append(tr);
    const input = tr.querySelector('input');
    tr.querySelector('.pick button').addEventListener('click', () => input.click());
    input.addEventListener('change', async () => {
      if (input.files.length) await insertDisk(d, input.files[0].name, await fileBytes(input.files[0]));
      input.value = '';
    });
    tr.querySelector('.eject').addEventListener('click', () => ejectDisk(d));
    tr.querySelector('.save-65d').addEventListener('click', () => saveDisk(d, false));
    tr.querySelector('.save-hfe').addEventListener('click', () => saveDisk(d, true));
    tr.addEventListener('dragover', (e) => { e.preventDefault(); tr.classList.add('drop'); });
    tr.addEventListener('dragleave', () => tr.classList.remove('drop'));
    tr.addEventListener('drop', async (e) => {
      e.preventDefault();
      tr.classList.remove('drop');
      const file = e.dataTransfer.files[0];
      if (file) await insertDisk(d, file.name, await fileBytes(file));
    });
    return { tr, light: tr.querySelector('.light'), name: tr.querySelector('.name'),
      track: tr.querySelector('.track'), written: tr.querySelector('.written'), shown: '' };
  });

  function showDrives() {
    for (let d = 0; d < letters.length; d++) {
      const row = rows[d];
      const state = core.drive(d);
      const on = core.isOn();
      const key = [state.hasDisk, state.light, state.written, state.track, on,
        app.drives[d].name].join();
      if (key === row.shown) continue;
      row.shown = key;
      row.light.classList.toggle('on', state.light);
      
      row.name.textContent = app.drives[d].name || 'empty';
      row.track.textContent = on && state.hasDisk ? String(state.track) : '';
      row.written.textContent = on && state.written ? 'written' : '';
      for (const button of row.tr.querySelectorAll('.save-65d, .save-hfe, .eject')) {
        button.disabled = !app.drives[d].name;
      }
    }
  }

  async function insertDisk(d, name, bytes, { store = true } = {}) {
    const r = core.insert(d, name, bytes);
    if (r.status !== 0) {
      show(status, r.text, true);
      return false;
    }
    app.drives[d] = { name, hfe: isHfe(bytes), kept: bytes };
    show(status, r.text);
    if (store) await keep(db, `drive-${d}`, { name, bytes });
    showDrives();
    app.onDisksChanged?.();
    return true;
  }

  async function ejectDisk(d) {
    core.eject(d);
    app.drives[d] = { name: '', hfe: false, kept: null };
    await drop(db, `drive-${d}`);
    showDrives();
    app.onDisksChanged?.();
  }

  function saveDisk(d, hfe) {
    const bytes = core.saveDisk(d, hfe);
    if (!bytes) return;
    const name = app.drives[d].name.replace(/\.(65d|hfe|img|dsk)$/i, '') + (hfe ? '.hfe' : '.65d');
    download(name, bytes);
  }

  // The disks as the machine left them are kept, so that what it wrote is there next time.
  async function keepWrittenDisks() {
    for (let d = 0; d < letters.length; d++) {
      const drive = app.drives[d];
      if (!drive.name) continue;
      const bytes = core.saveDisk(d, drive.hfe);
      if (!bytes || sameBytes(bytes, drive.kept)) continue;
      drive.kept = bytes;
      await keep(db, `drive-${d}`, { name: drive.name, bytes });
    }
  }
  app.keepWrittenDisks = keepWrittenDisks;

  // ------------------------------------------------------------------------------------------
  // The machine.
  function machineSettings() {
    return { machine: $('machine').value, ram: Number($('ram').value), clock: Number($('clock').value) };
  }
  function applySettings(s) {
    if (s.machine) $('machine').value = s.machine;
    if (s.ram !== undefined) $('ram').value = String(s.ram);
    if (s.clock !== undefined) {
      if (![...$('clock').options].some((o) => o.value === String(s.clock))) {
        $('clock').add(new Option(`${s.clock} Hz`, String(s.clock)));
      }
      $('clock').value = String(s.clock);
    }
    if (s.ram !== undefined && ![...$('ram').options].some((o) => o.value === String(s.ram))) {
      $('ram').add(new Option(`${s.ram} KiB`, String(s.ram)));
      $('ram').value = String(s.ram);
    }
    if (s.speed) { $('speed').value = s.speed; app.speed = s.speed; }
    if (s.view) { $('view').value = s.view; app.view = s.view; }
  }
  async function keepSettings() {
    await keep(db, 'settings', { settings: { ...machineSettings(), speed: app.speed, view: app.view } });
  }
  for (const id of ['machine', 'ram', 'clock']) $(id).addEventListener('change', keepSettings);
  $('speed').addEventListener('change', () => { app.speed = $('speed').value; app.owed = 0; keepSettings(); });
  $('view').addEventListener('change', () => { app.view = $('view').value; redraw(true); keepSettings(); });

  async function setMachineFile(which, name, bytes, { store = true } = {}) {
    const r = core.setFile(which, name, bytes);
    const row = document.querySelector(`.file-row[data-file="${which}"] .file-name`);
    if (r.status !== 0) {
      show($('machine-message'), r.text, true);
      return false;
    }
    show($('machine-message'), '');
    row.textContent = bytes && bytes.length ? name : fileNone[which];
    if (store) {
      if (bytes && bytes.length) await keep(db, fileKeys[which], { name, bytes });
      else await drop(db, fileKeys[which]);
    }
    if (which === 2) redraw(true);
    return true;
  }
  for (const row of document.querySelectorAll('.file-row')) {
    const which = Number(row.dataset.file);
    const input = row.querySelector('input');
    input.addEventListener('change', async () => {
      if (input.files.length) await setMachineFile(which, input.files[0].name, await fileBytes(input.files[0]));
      input.value = '';
    });
    row.querySelector('.clear').addEventListener('click', () => setMachineFile(which, '', null));
  }

  function powerOn() {
    const s = machineSettings();
    core.setMachine(s.machine, s.ram, s.clock);
    releaseKeys();
    const r = core.powerOn();
    app.owed = 0;
    app.last = performance.now();
    app.paused = false;
    // 1: the boot did not reach the program's start; the machine runs on from where it got.
    show(status, r.text, r.status !== 0);
    if (r.status === 2) return r;
    if (app.pendingType) {
      const typed = core.type(app.pendingType);
      if (typed.status !== 0) show(status, typed.text, true);
      app.pendingType = null;
    }
    core.shiftLock(app.shiftLock);
    redraw(true);
    showPower();
    canvas.focus();
    return r;
  }
  async function powerOff() {
    releaseKeys();
    await keepWrittenDisks();
    core.powerOff();
    showPower();
    showDrives();
    app.onDisksChanged?.();
  }
  app.powerOn = powerOn;
  function showPower() {
    const on = core.isOn();
    $('power').textContent = on ? 'Power off' : 'Power on';
    $('reset').disabled = !on;
    $('pause').disabled = !on;
    $('save-screen').disabled = !on;
    $('pause').setAttribute('aria-pressed', String(app.paused));
    $('pause').textContent = app.paused ? 'Go on' : 'Pause';
  }
  $('power').addEventListener('click', () => (core.isOn() ? powerOff() : powerOn()));
  $('reset').addEventListener('click', () => { releaseKeys(); core.reset(); canvas.focus(); });
  $('break').addEventListener('click', () => { releaseKeys(); core.reset(); canvas.focus(); });
  $('pause').addEventListener('click', () => {
    app.paused = !app.paused;
    app.last = performance.now();
    app.owed = 0;
    showPower();
  });
  $('save-screen').addEventListener('click', () => {
    canvas.toBlob((blob) => blob && blob.arrayBuffer().then((b) => download('screen.png', new Uint8Array(b), 'image/png')), 'image/png');
  });

  // ------------------------------------------------------------------------------------------
  // The screen and the keys.
  function redraw(force) {
    if (!core.isOn()) return;
    if (!force && !core.screenChanged()) return;
    if (drawPicture(canvas, core.picture(app.view === 'tv')) && !app.firstScreen) {
      app.firstScreen = true;
      performance.mark('vellacor-first-screen');
    }
  }
  app.redraw = redraw;

  function releaseKeys() {
    if (core.isOn()) for (const code of app.held.values()) core.keyUp(code);
    app.held.clear();
  }
  canvas.addEventListener('keydown', (e) => {
    if (!core.isOn()) return;
    let code = keyCode(e);
    if (code === null) return;
    e.preventDefault();
    const matrix = !['serial-console system', 'OSI 400'].includes(core.machineName());
    if (matrix) code = withShiftLock(code, app.shiftLock);
    if (e.repeat && matrix) return;
    app.held.set(e.code, code);
    core.keyDown(code);
  });
  canvas.addEventListener('keyup', (e) => {
    const code = app.held.get(e.code);
    if (code === undefined) return;
    e.preventDefault();
    app.held.delete(e.code);
    core.keyUp(code);
  });
  canvas.addEventListener('blur', releaseKeys);
  function typeText(text) {
    if (!core.isOn()) {
      show(status, 'the machine is off: power it on to type', true);
      return;
    }
    const r = core.type(text);
    if (r.status !== 0) show(status, r.text, true);
  }
  canvas.addEventListener('paste', (e) => {
    e.preventDefault();
    typeText(e.clipboardData.getData('text/plain'));
  });
  $('type').addEventListener('click', () => { typeText($('paste').value); canvas.focus(); });
  $('shift-lock').addEventListener('click', () => {
    app.shiftLock = !app.shiftLock;
    core.shiftLock(app.shiftLock);
    $('shift-lock').setAttribute('aria-pressed', String(app.shiftLock));
    $('shift-lock').title = app.shiftLock ? 'SHIFT LOCK: down, letters type capitals'
      : 'SHIFT LOCK: up, lower-case letters type lower case';
    canvas.focus();
  });
  const rubOut = $('rub-out');
  rubOut.addEventListener('pointerdown', () => core.keyDown(0x7f));
  for (const up of ['pointerup', 'pointerleave']) rubOut.addEventListener(up, () => core.keyUp(0x7f));
  canvas.addEventListener('dragover', (e) => e.preventDefault());
  canvas.addEventListener('drop', async (e) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (file) await insertDisk(0, file.name, await fileBytes(file));
  });

  // ------------------------------------------------------------------------------------------
  // The run: real time (or 4x) as the host's clock goes, or flat out for most of each frame.
  function frame(now) {
    requestAnimationFrame(frame);
    const elapsed = Math.min(now - app.last, 100);
    app.last = now;
    if (core.isOn() && !app.paused) {
      const clock = core.clockHz();
      let stopped = null;
      if (app.speed === 'flat') {
        const until = performance.now() + 12;
        while (!stopped && performance.now() < until) stopped = core.run(clock / 60);
      } else {
        app.owed += (elapsed / 1000) * clock * speeds[app.speed];
        const before = core.cycles();
        stopped = core.run(Math.floor(app.owed));
        app.owed -= core.cycles() - before;
      }
      if (stopped) {
        app.paused = true;
        show(status, stopped, true);
        showPower();
      }
      redraw(false);
      if (now - app.keptAt > 2000) {
        app.keptAt = now;
        keepWrittenDisks();
      }
    }
    showDrives();
  }

  // ------------------------------------------------------------------------------------------
  // Build.
  function buildSettings() {
    const label = $('label').value;
    return { eightInch: $('size').value === '8', load: $('load').value.trim(), exec: $('exec').value.trim(),
      label, hasLabel: label !== '' };
  }
  function showCommand() {
    const s = buildSettings();
    const program = $('program-file').files[0]?.name || 'prog.bin';
    $('build-command').textContent = ['vellacor', s.eightInch ? '-8' : null, `-l${s.load}`,
      s.exec ? `-e${s.exec}` : null, s.hasLabel ? `-n"${s.label}"` : null, program].filter(Boolean).join(' ');
  }
  for (const id of ['load', 'exec', 'label', 'size', 'program-file']) {
    $(id).addEventListener('input', showCommand);
    $(id).addEventListener('change', showCommand);
  }
  showCommand();
  async function build(hfe) {
    const file = $('program-file').files[0];
    if (!file) {
      show($('build-message'), 'Choose a program file first.', true);
      return null;
    }
    const program = await fileBytes(file);
    const r = core.build(program, { ...buildSettings(), hfe });
    if (r.status !== 0) {
      show($('build-message'), r.text, true);
      return null;
    }
    const stem = file.name.replace(/\.[^./]{1,3}$/, '');
    const name = stem + (hfe ? '.hfe' : '.65d');
    // vellacor says nothing when it succeeds: the page says what it made, after the warnings.
    show($('build-message'), r.text + madeLine(name, r.bytes.length, program.length, r.load, r.exec));
    return { name, bytes: r.bytes };
  }
  $('build-65d').addEventListener('click', async () => { const b = await build(false); if (b) download(b.name, b.bytes); });
  $('build-hfe').addEventListener('click', async () => { const b = await build(true); if (b) download(b.name, b.bytes); });
  $('build-boot').addEventListener('click', async () => {
    const b = await build(false);
    if (!b) return;
    if (core.isOn()) await powerOff();
    if (await insertDisk(0, b.name, b.bytes)) powerOn();
  });

  // ------------------------------------------------------------------------------------------
  // The panels' tabs.
  const tabs = ['machine', 'build', 'files'];
  for (const tab of tabs) {
    $(`tab-${tab}`).addEventListener('click', () => {
      for (const other of tabs) {
        $(`tab-${other}`).setAttribute('aria-selected', String(other === tab));
        $(`${other}-panel`).hidden = other !== tab;
      }
      if (tab === 'files') app.onDisksChanged?.();
    });
  }
  setUpFiles(app, { show, download, fileBytes, insertDisk: (d, name, bytes) => insertDisk(d, name, bytes) });

  // ------------------------------------------------------------------------------------------
  // What was kept, then what the link names.
  $('forget').addEventListener('click', async () => {
    await forget(db);
    show($('storage-note'), 'Forgotten: nothing of yours is kept in this browser now. The disks in the drives stay until you close the page.');
  });
  show($('storage-note'), db ? 'Your disks (with what the machine wrote on them), ROMs and settings are kept in this browser between visits.'
    : 'This browser keeps nothing for this page: your disks last as long as the page is open.');
  const settings = (await recall(db, 'settings'))?.settings;
  if (settings) applySettings(settings);
  for (let which = 0; which < 3; which++) {
    const file = await recall(db, fileKeys[which]);
    if (file) await setMachineFile(which, file.name, file.bytes, { store: false });
  }
  for (let d = 0; d < letters.length; d++) {
    const disk = await recall(db, `drive-${d}`);
    if (disk) await insertDisk(d, disk.name, disk.bytes, { store: false });
  }
  const link = readParameters(location.search);
  applySettings(link);
  const problems = [...link.errors];
  const fetched = async (url) => {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  };
  for (let which = 0; which < 3; which++) {
    const url = link.files[which];
    if (!url) continue;
    try {
      await setMachineFile(which, nameInUrl(url), await fetched(url));
    } catch (e) {
      problems.push(`${fileKeys[which]}=${url}: can't fetch it: ${e.message}`);
    }
  }
  for (let d = 0; d < letters.length; d++) {
    const url = link.disks[d];
    if (!url) continue;
    try {
      await insertDisk(d, nameInUrl(url), await fetched(url));
    } catch (e) {
      problems.push(`${letters[d].toLowerCase()}=${url}: can't fetch it: ${e.message}`);
    }
  }
  if (link.type) app.pendingType = link.type;
  showDrives();
  showPower();
  if (link.boot && app.drives[0].name) powerOn();
  if (problems.length) show(status, problems.join('\n'), true);
  requestAnimationFrame(frame);
  addEventListener('pagehide', () => { keepWrittenDisks(); });
  document.body.dataset.ready = 'true';
}

start().catch((e) => {
  document.getElementById('status').textContent = `The page could not start: ${e.message}`;
  throw e;
});
