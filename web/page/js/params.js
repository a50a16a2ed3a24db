// The link's parameters: what a shared link names, so that a demo is a link. Each is optional.
//
//   machine=c1p|c2c4|serial|400   the machine (else the one the disk's size boots)
//   ram=KIB                       its RAM, 1 to 48 KiB (else the machine's own)
//   clock=HZ                      its clock, 100000 to 10000000 Hz (else the machine's own)
//   speed=real|fast|flat          after the program starts (else real)
//   view=tv|all                   the screen as a TV shows it, or all of video RAM
//   a=URL (or disk=URL), b=, c=, d=   a disk for each drive, fetched from the page's own host
//   rom=URL, basic=URL, chargen=URL   the machine's ROMs
//   type=TEXT                     typed once the program has started (a new line is RETURN)
//   boot=0                        do not power on at once (a link with a disk for A powers on)
//
// A link's disks and ROMs are fetched where the page is: nothing else is fetched, and nothing
// is ever sent.

export const driveParameters = ['a', 'b', 'c', 'd'];

export function readParameters(search) {
  const p = new URLSearchParams(search);
  const settings = { errors: [] };
  const machine = p.get('machine');
  if (machine !== null) {
    if (['c1p', 'c2c4', 'serial', '400'].includes(machine)) settings.machine = machine;
    else settings.errors.push(`machine=${machine}: c1p, c2c4, serial or 400`);
  }
  const number = (name, low, high, message) => {
    const text = p.get(name);
    if (text === null) return undefined;
    if (!/^\d+$/.test(text) || Number(text) < low || Number(text) > high) {
      settings.errors.push(`${name}=${text}: ${message}`);
      return undefined;
    }
    return Number(text);
  };
  settings.ram = number('ram', 1, 48, 'a size in KiB from 1 to 48');
  settings.clock = number('clock', 100000, 10000000, 'a frequency in Hz from 100000 to 10000000');
  for (const [name, values] of [['speed', ['real', 'fast', 'flat']], ['view', ['tv', 'all']]]) {
    const value = p.get(name);
    if (value === null) continue;
    if (values.includes(value)) settings[name] = value;
    else settings.errors.push(`${name}=${value}: ${values.join(', ')}`);
  }
  settings.disks = driveParameters.map((letter) => p.get(letter) ?? (letter === 'a' ? p.get('disk') : null));
  settings.files = ['rom', 'basic', 'chargen'].map((name) => p.get(name));
  settings.type = p.get('type');
  settings.boot = p.get('boot') !== '0' && settings.disks[0] !== null;
  return settings;
}

// The file's own name in a URL: its last part, undone of its escapes.
export function nameInUrl(url) {
  const path = url.split(/[?#]/)[0];
  const last = path.slice(path.lastIndexOf('/') + 1);
  try {
    return decodeURIComponent(last) || url;
  } catch {
    return last || url;
  }
}
