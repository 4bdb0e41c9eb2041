// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the one-file page: index.html with its styles, its scripts, the worker and the
// engine's WebAssembly inside it, so that the file works when opened from disk (a file URL),
// where a browser loads neither modules nor a worker nor WebAssembly from beside the page.
//
//   node web/one-file.mjs PAGE_DIR OUT_FILE
//
// PAGE_DIR is the built page folder. The page's modules are joined into one script, each in a
// function of its own that gives its exports; the worker's modules likewise, with the
// WebAssembly as base64 in front of them. The worker's script goes into the page as base64 in
// a script element that does not run (type text/plain); the page starts the worker from it as
// a Blob URL. The page's policy allows exactly the inline script and style by their hashes.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [pageDir, outFile] = process.argv.slice(2);
if (!pageDir || !outFile) {
  console.error('usage: node web/one-file.mjs PAGE_DIR OUT_FILE');
  process.exit(2);
}

const read = (name) => readFileSync(join(pageDir, name), 'utf8');

function fail(text) {
  console.error(`one-file: ${text}`);
  process.exit(1);
}

function moduleVar(name) {
  return `__module_${name.replace(/\.js$/, '').replace(/[^A-Za-z0-9_]/g, '_')}`;
}

// "a, b as c" -> [[a, a], [b, c]] (local name, exported or imported name).
function names(list) {
  return list.split(',').map((s) => s.trim()).filter(Boolean).map((s) => {
    const m = /^([\w$]+)(?:\s+as\s+([\w$]+))?$/.exec(s);
    if (!m) fail(`cannot read the names "${s}"`);
    return [m[1], m[2] || m[1]];
  });
}

// One module as a function that runs its code and gives its exports. Only the forms of import
// and export that the page's modules use are taken; any other stops the build.
function wrap(name, source) {
  const deps = [];
  const exported = [];
  const lines = source.replace(/^\/\/# sourceMappingURL=.*$/m, '').split('\n');
  const out = [];
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    let m;
    if ((m = /^import \* as ([\w$]+) from '\.\/([\w.-]+)';\s*$/.exec(line))) {
      deps.push(m[2]);
      out.push(`const ${m[1]} = ${moduleVar(m[2])};`);
    } else if ((m = /^import ([\w$]+) from '\.\/([\w.-]+)';\s*$/.exec(line))) {
      deps.push(m[2]);
      out.push(`const ${m[1]} = ${moduleVar(m[2])}.default;`);
    } else if ((m = /^import \{([^}]*)\} from '\.\/([\w.-]+)';\s*$/.exec(line))) {
      deps.push(m[2]);
      const list = names(m[1]).map(([imported, local]) => (imported === local ? local : `${imported}: ${local}`));
      out.push(`const { ${list.join(', ')} } = ${moduleVar(m[2])};`);
    } else if ((m = /^export (async function\*?|function\*?|const|let|class) ([\w$]+)/.exec(line))) {
      exported.push([m[2], m[2]]);
      out.push(line.replace(/^export /, ''));
    } else if ((m = /^export default ([\w$]+);\s*$/.exec(line))) {
      exported.push([m[1], 'default']);
    } else if (/^export \{/.test(line)) {
      let block = line;
      while (!/\};?\s*$/.test(block)) {
        if (++i >= lines.length) fail(`${name}: an export list without its end`);
        block += lines[i];
      }
      exported.push(...names(/^export \{([^}]*)\}/.exec(block)[1]));
    } else if (/^\s*(import|export)\b/.test(line) && !/^\s*import\s*\(/.test(line)) {
      fail(`${name}: a form of import or export that the one-file page does not take: ${line.slice(0, 80)}`);
    } else {
      out.push(line);
    }
  }
  const body = out.join('\n').replaceAll('import.meta.url', 'self.location.href');
  if (/\bimport\.meta\b/.test(body)) fail(`${name}: import.meta other than its url`);
  const gives = exported.map(([local, as]) => `${JSON.stringify(as)}: ${local}`).join(', ');
  return { deps, code: `const ${moduleVar(name)} = (() => {\n${body}\nreturn { ${gives} };\n})();\n` };
}

// The module and every module it imports, each once, the imported ones first.
function bundle(entry) {
  const done = new Map();
  const visiting = new Set();
  const visit = (name) => {
    if (done.has(name)) return;
    if (visiting.has(name)) fail(`modules import each other: ${name}`);
    visiting.add(name);
    const w = wrap(name, read(name));
    for (const d of w.deps) visit(d);
    visiting.delete(name);
    done.set(name, w.code);
  };
  visit(entry);
  return '"use strict";\n' + [...done.values()].join('\n');
}

const wasm = readFileSync(join(pageDir, 'engine.wasm'));
const workerScript =
  `self.BIOSLOGO_ENGINE_WASM = Uint8Array.from(atob(${JSON.stringify(wasm.toString('base64'))}), (c) => c.charCodeAt(0));\n` +
  bundle('worker.js');
const pageScript = bundle('main.js');
const loading = read('loading.js');
const style = read('style.css');
if (/<\/(script|style)/i.test(pageScript + loading) || /<\/style/i.test(style)) fail('a closing tag inside the inline script or style');

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(loading)} ${hash(pageScript)} 'wasm-unsafe-eval'`,
  'worker-src blob:',
  'img-src blob: data:',
  `style-src ${hash(style)}`,
  "connect-src 'none'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

let html = read('index.html');
const swap = (pattern, text, what) => {
  if (!pattern.test(html)) fail(`index.html has no ${what}`);
  html = html.replace(pattern, () => text);
};
swap(/<meta http-equiv="Content-Security-Policy"[^>]*>/, `<meta http-equiv="Content-Security-Policy" content="${policy}">`, 'policy');
swap(/<link rel="stylesheet" href="style.css">/, `<style>${style}</style>`, 'style sheet');
swap(/<script src="loading.js"><\/script>/, `<script>${loading}</script>`, 'loading script');
swap(/<script type="module" src="main.js"><\/script>/,
  `<script type="text/plain" id="worker-source">${Buffer.from(workerScript, 'utf8').toString('base64')}</script>\n` +
  `<script type="module">${pageScript}</script>`, 'script');
writeFileSync(outFile, html);
