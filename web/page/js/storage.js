// What the page keeps between visits, in the browser's own storage (IndexedDB) and nowhere
// else: each drive's disk as the machine last left it, the machine's ROMs, and the settings.
// Every entry is { name, bytes } or, for the settings, { settings }; forget() clears them all.

const database = 'vellacor';
const store = 'kept';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export async function openStorage() {
  if (typeof indexedDB === 'undefined') return null;
  try {
    const open = indexedDB.open(database, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(store);
    return await request(open);
  } catch {
    return null;
  }
}

function kept(db, mode) {
  return db.transaction(store, mode).objectStore(store);
}

export async function keep(db, key, value) {
  if (db) await request(kept(db, 'readwrite').put(value, key));
}

export async function recall(db, key) {
  return db ? request(kept(db, 'readonly').get(key)) : undefined;
}

export async function drop(db, key) {
  if (db) await request(kept(db, 'readwrite').delete(key));
}

export async function forget(db) {
  if (db) await request(kept(db, 'readwrite').clear());
}
