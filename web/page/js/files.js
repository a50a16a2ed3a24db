// The Files panel: vellacor-disk's commands on the disk in the drive it names, with the tool's
// code and messages (web/api.cpp over disk/ops.h): the directory as `dir --long` gives it, a
// BASIC file listed, a file downloaded, put (with put's --upper and --system), removed or
// renamed, a blank disk formatted into the drive. A change goes back into the drive at once, while the machine runs too.
const $ = (id) => document.getElementById(id);

export function setUpFiles(app, { show, download, fileBytes, insertDisk }) {
  const core = app.core;
  const drive = () => Number($('files-drive').value);
  const message = $('files-message');
  const view = $('file-view');

  function showDirectory() {
    const d = drive();
    if (!app.drives[d].name) {
      $('dir').textContent = `no disk in drive ${'ABCD'[d]}`;
      return;
    }
    const r = core.diskDir(d, true);
    $('dir').textContent = r.text;
  }
  app.onDisksChanged = showDirectory;
  $('files-drive').addEventListener('change', () => {
    show(message, '');
    view.textContent = '';
    showDirectory();
  });

  // A change's outcome: the tool's words, the directory again, the kept disk.
  async function changed(r) {
    show(message, r.text, r.status !== 0);
    if (r.status === 0) {
      app.drives[drive()].kept = null;
      await app.keepWrittenDisks();
    }
    showDirectory();
  }

  $('list').addEventListener('click', () => {
    const r = core.diskList(drive(), $('file-name').value);
    if (r.status === 0) {
      show(message, '');
      view.textContent = r.text;
    } else {
      show(message, r.text, true);
      view.textContent = '';
    }
  });
  $('get').addEventListener('click', () => {
    const name = $('file-name').value;
    const r = core.diskGet(drive(), name, false);
    show(message, r.text, r.status !== 0);
    if (r.status === 0) download(name.trim().toUpperCase() || 'file', r.bytes);
  });
  $('remove').addEventListener('click', async () => changed(core.diskRemove(drive(), $('file-name').value)));
  $('rename').addEventListener('click', async () =>
    changed(core.diskRename(drive(), $('file-name').value, $('new-name').value)));
  $('put').addEventListener('click', async () => {
    const file = $('put-file').files[0];
    if (!file) {
      show(message, 'Choose a file to put first.', true);
      return;
    }
    const name = $('put-name').value || file.name.replace(/\.[^.]*$/, '').slice(0, 6);
    await changed(core.diskPut(drive(), file.name, await fileBytes(file), name, $('put-mode').value,
      $('put-load').value, { upper: $('put-upper').checked, system: $('put-system').checked }));
  });
  $('format').addEventListener('click', async () => {
    const d = drive();
    const size = Number($('format-size').value);
    const label = $('format-label').value;
    // A new disk, named by its label, in place of the drive's (whose file stays as it was).
    const name = label ? `${label.replace(/[^\w.-]+/g, '-')}.65d` : 'blank.65d';
    const r = core.diskFormat(d, name, size, label);
    show(message, r.text, r.status !== 0);
    if (r.status === 0) {
      const bytes = core.saveDisk(d, /\.hfe$/i.test(name));
      await insertDisk(d, name, bytes);
      show(message, r.text);
    }
    showDirectory();
  });
  showDirectory();
}
