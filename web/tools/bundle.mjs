// Joins the page's JavaScript modules into one classic script: a browser runs no module that
// a page opened from a file names (it fetches modules, and fetches nothing there), but runs a
// script. Each module keeps its own scope: it becomes a function whose value is its exports,
// called once, in an order in which every module comes after those it imports.
//
//   node bundle.mjs ENTRY.js OUT.js
//
// The modules keep to a plain form that this reads: imports as `import { a, b } from './x.js';`
// on lines of their own, exports as `export function f`, `export async function f`,
// `export const c` or `export class C` at the start of a line.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, resolve, relative } from 'node:path';

const [entry, out] = process.argv.slice(2);
const order = [];
const seen = new Set();
const importLine = /^import\s*\{([^}]*)\}\s*from\s*'(\.\/[^']+)';\s*$/;

function visit(file) {
  if (seen.has(file)) return;
  seen.add(file);
  const text = readFileSync(file, 'utf8');
  const imports = [];
  const body = [];
  for (const line of text.split('\n')) {
    const m = line.match(importLine);
    if (m) {
      const from = resolve(dirname(file), m[2]);
      imports.push({ names: m[1].split(',').map((n) => n.trim()).filter(Boolean), from });
      visit(from);
    } else if (/^import\s/.test(line)) {
      throw new Error(`${file}: an import this bundler cannot read: ${line}`);
    } else {
      body.push(line);
    }
  }
  const exports = [];
  const code = body.map((line) => {
    const m = line.match(/^export\s+((?:async\s+)?function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/);
    if (!m) {
      if (/^export\s/.test(line)) throw new Error(`${file}: an export this bundler cannot read: ${line}`);
      return line;
    }
    exports.push(m[2]);
    return line.replace(/^export\s+/, '');
  });
  order.push({ file, imports, code, exports });
}

visit(resolve(entry));
const id = (file) => 'module_' + relative(dirname(resolve(entry)), file).replace(/[^\w]/g, '_');
let output = '// The page\'s modules joined by web/tools/bundle.mjs: do not edit; edit web/page/js/.\n';
output += '\'use strict\';\n';
for (const module of order) {
  output += `const ${id(module.file)} = (() => {\n`;
  for (const imp of module.imports) {
    output += `  const { ${imp.names.join(', ')} } = ${id(imp.from)};\n`;
  }
  output += module.code.join('\n');
  output += `\nreturn { ${module.exports.join(', ')} };\n})();\n`;
}
writeFileSync(out, output);
