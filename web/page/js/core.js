// The machine, the builder and the disks, as web/api.cpp offers them from wasm: each call's
// bytes go in through the API's input buffer, and what it makes comes back as a status, a text
// and bytes. The wasm is inside vellacor-core.js (loaded before this script), which defines
// createVellacorCore.

export const machineKinds = ['auto', 'c1p', 'c2c4', 'serial', '400'];

export async function loadCore(factory) {
  const m = await factory();
  const text = () => m.UTF8ToString(m._vc_text());
  const output = () => {
    const size = m._vc_output_size();
    const at = m._vc_output();
    return m.HEAPU8.slice(at, at + size);
  };
  const give = (bytes) => {
    const at = m._vc_input(bytes.length);
    m.HEAPU8.set(bytes, at);
  };
  const call = (name, types, args) => m.ccall(name, 'number', types, args);
  const result = (status) => ({ status, text: text() });
  return {
    setMachine(kind, ramKib, clockHz) {
      return result(m._vc_set_machine(machineKinds.indexOf(kind) - 1, ramKib | 0, clockHz | 0));
    },
    // which: 0 the ROM, 1 the BASIC ROM, 2 the character ROM; no bytes: none.
    setFile(which, name, bytes) {
      give(bytes || new Uint8Array(0));
      return result(call('vc_set_file', ['number', 'string'], [which, name || '']));
    },
    insert(drive, name, bytes) {
      give(bytes);
      return result(call('vc_insert', ['number', 'string'], [drive, name]));
    },
    eject(drive) { return result(m._vc_eject(drive)); },
    diskName(drive) { return m.UTF8ToString(m._vc_disk_name(drive)); },
    powerOn() { return result(m._vc_power_on()); },
    powerOff() { return result(m._vc_power_off()); },
    isOn() { return m._vc_is_on() === 1; },
    reset() { return result(m._vc_reset()); },
    run(cycles) { return m._vc_run(cycles) === 0 ? null : text(); },
    cycles() { return m._vc_cycles(); },
    clockHz() { return m._vc_clock_hz(); },
    machineName() { return m.UTF8ToString(m._vc_machine_name()); },
    screenChanged() { return m._vc_screen_changed() === 1; },
    picture(visible) {
      const width = m._vc_picture(visible ? 1 : 0);
      const height = m._vc_picture_height();
      return { width, height, rgba: output() };
    },
    screenText() { return m.UTF8ToString(m._vc_screen_text()); },
    keyDown(c) { m._vc_key_down(c); },
    keyUp(c) { m._vc_key_up(c); },
    shiftLock(down) { m._vc_shift_lock(down ? 1 : 0); },
    type(keys) { return result(call('vc_type', ['string'], [keys])); },
    typing() { return m._vc_typing() === 1; },
    drive(d) {
      const v = m._vc_drive(d);
      return { hasDisk: !!(v & 1), light: !!(v & 2), written: !!(v & 8), track: v >> 8 };
    },
    saveDisk(d, hfe) {
      const status = m._vc_save_disk(d, hfe ? 1 : 0);
      return status === 0 ? output() : null;
    },
    // vellacor-disk's commands on the disk in drive `d`: { status, text } (and bytes for list
    // and get).
    diskDir(d, long) { return result(m._vc_disk_dir(d, long ? 1 : 0)); },
    diskList(d, name) { return result(call('vc_disk_list', ['number', 'string'], [d, name])); },
    diskGet(d, name, memory) {
      const status = call('vc_disk_get', ['number', 'string', 'number'], [d, name, memory ? 1 : 0]);
      return { status, text: text(), bytes: status === 0 ? output() : null };
    },
    // upper: put --upper (BASIC text in capitals outside its strings); system: put --system
    // (the system's own file may take the name, on new tracks).
    diskPut(d, fileName, bytes, name, mode, load, { upper = false, system = false } = {}) {
      give(bytes);
      return result(call('vc_disk_put', ['number', 'string', 'string', 'number', 'string', 'number', 'number'],
        [d, fileName, name, ['name', 'basic', 'assembler', 'bytes', 'load'].indexOf(mode), load || '',
          upper ? 1 : 0, system ? 1 : 0]));
    },
    diskRemove(d, name) { return result(call('vc_disk_remove', ['number', 'string'], [d, name])); },
    diskRename(d, name, newName) {
      return result(call('vc_disk_rename', ['number', 'string', 'string'], [d, name, newName]));
    },
    diskFormat(d, fileName, size, label) {
      return result(call('vc_disk_format', ['number', 'string', 'number', 'string'], [d, fileName, size, label]));
    },
    // A program built as vellacor builds it: { status, text, bytes }, and where it made one the
    // load and execution addresses as the settings were read.
    build(program, { eightInch, load, exec, label, hasLabel, hfe }) {
      give(program);
      const status = call('vc_build', ['number', 'string', 'string', 'string', 'number', 'number'],
        [eightInch ? 1 : 0, load, exec || '', label || '', hasLabel ? 1 : 0, hfe ? 1 : 0]);
      if (status !== 0) return { status, text: text(), bytes: null };
      return { status, text: text(), bytes: output(), load: m._vc_build_address(0), exec: m._vc_build_address(1) };
    },
  };
}
