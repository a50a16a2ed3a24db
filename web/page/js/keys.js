// The host's keys as the OSI machine's, as --type maps characters to keys: a key that gives a
// character types it (CTRL with a letter its control code), RETURN is CR, BACKSPACE and DELETE
// are RUB OUT ($7F), ESC is ESC. On the matrix keyboard SHIFT LOCK decides a letter's case, as
// on the machine: while it is down (as the ROMs expect) letters type capitals whatever the
// host's case; up, a lower-case letter types lower case.

export function keyCode(event) {
  const key = event.key;
  if (key === 'Enter') return 0x0d;
  if (key === 'Backspace' || key === 'Delete') return 0x7f;
  if (key === 'Escape') return 0x1b;
  if (key.length !== 1) return null;
  const code = key.charCodeAt(0);
  if (code > 0x7e) return null;
  if (event.ctrlKey && !event.altKey) {
    const upper = key.toUpperCase().charCodeAt(0);
    return upper >= 0x41 && upper <= 0x5a ? upper - 0x40 : null;
  }
  if (event.altKey || event.metaKey) return null;
  return code;
}

export function withShiftLock(code, shiftLockDown) {
  return shiftLockDown && code >= 0x61 && code <= 0x7a ? code - 0x20 : code;
}
