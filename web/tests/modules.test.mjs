// The page's modules that need no browser: a link's parameters and the host's keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readParameters, nameInUrl } from '../page/js/params.js';
import { keyCode, withShiftLock } from '../page/js/keys.js';

test('a link\'s parameters', () => {
  const s = readParameters('?machine=400&ram=16&clock=2000000&speed=flat&view=tv&disk=d/a%20b.65d&c=x.hfe&rom=r.rom&type=RUN%0D');
  assert.equal(s.machine, '400');
  assert.equal(s.ram, 16);
  assert.equal(s.clock, 2000000);
  assert.equal(s.speed, 'flat');
  assert.equal(s.view, 'tv');
  assert.deepEqual(s.disks, ['d/a b.65d', null, 'x.hfe', null]);
  assert.deepEqual(s.files, ['r.rom', null, null]);
  assert.equal(s.type, 'RUN\r');
  assert.equal(s.boot, true);
  assert.deepEqual(s.errors, []);
  assert.equal(readParameters('?a=x.65d&boot=0').boot, false);
  assert.equal(readParameters('?b=x.65d').boot, false, 'no disk for drive A: nothing to boot');
  assert.deepEqual(readParameters('?clock=99999&speed=warp&view=big').errors, [
    'clock=99999: a frequency in Hz from 100000 to 10000000', 'speed=warp: real, fast, flat', 'view=big: tv, all']);
  assert.equal(nameInUrl('disks/My%20Game.65d?v=2'), 'My Game.65d');
  assert.equal(nameInUrl('https://example.org/a/b.hfe#x'), 'b.hfe');
});

test('the host\'s keys as the machine\'s', () => {
  const key = (k, mods = {}) => keyCode({ key: k, ctrlKey: false, altKey: false, metaKey: false, ...mods });
  assert.equal(key('Enter'), 0x0d);
  assert.equal(key('Backspace'), 0x7f);
  assert.equal(key('Delete'), 0x7f);
  assert.equal(key('Escape'), 0x1b);
  assert.equal(key('a'), 0x61);
  assert.equal(key('"'), 0x22);
  assert.equal(key('c', { ctrlKey: true }), 0x03);
  assert.equal(key('1', { ctrlKey: true }), null);
  assert.equal(key('ArrowUp'), null);
  assert.equal(key('é'), null);
  assert.equal(key('x', { altKey: true }), null);
  assert.equal(withShiftLock(0x61, true), 0x41, 'SHIFT LOCK down: a capital');
  assert.equal(withShiftLock(0x61, false), 0x61);
  assert.equal(withShiftLock(0x31, true), 0x31);
});
