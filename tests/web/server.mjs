// SPDX-License-Identifier: GPL-3.0-or-later
// A static server for the built page on 127.0.0.1 and a free port, as any static host would
// serve the folder: files by path, a content type by extension, nothing else.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves `root`; resolves to {url, requests, close()}. `requests` lists every path asked for.
// For the page's loading failures, the paths in `missing` are not found and those in `hang`
// are never answered.
export async function serve(root, { missing = [], hang = [] } = {}) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(path);
    if (hang.includes(path)) return;
    if (missing.includes(path)) {
      response.writeHead(404).end('not found');
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(normalize(root) + sep) && file !== normalize(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// `node server.mjs DIR` serves DIR until stopped.
if (import.meta.url === `file://${process.argv[1]}`) {
  const s = await serve(process.argv[2] || '.');
  console.log(s.url);
}
