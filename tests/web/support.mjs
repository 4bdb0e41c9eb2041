// SPDX-License-Identifier: GPL-3.0-or-later
// What the page's tests share: the built page on a local server in Debian's Chromium, the
// moves of a person (pick a file, choose, press, take the download), the native programs in
// a scratch folder, and PNG files read and written without other packages.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { deflateSync, inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { serve } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(here, '../..');
// The built page (scripts/build-web.sh OUT) and the native build.
export const PAGE_DIR = resolve(process.env.BIOSLOGO_WEB_PAGE || join(ROOT, 'build/web-page'));
export const NATIVE_DIR = resolve(process.env.BIOSLOGO_NATIVE_BUILD || join(ROOT, 'build/default'));
export const BIOSLOGO = join(NATIVE_DIR, 'bioslogo');
export const BIOSTOOL = join(NATIVE_DIR, 'biostool');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Each placement once, as the page lists them.
export const PLACEMENTS = ['f0', 'f01', 'f1', 'f11', 'f2', 'f21', 'f3', 'f31', 'f4', 'f41', 'a2', 'a3'];

// ---- scratch folders and native runs ----

export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), 'bioslogo-web-'));
  return { dir, path: (name) => join(dir, name), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Runs a native program in `cwd` with standard input from /dev/null (a prompt reads its end).
export function run(binary, args, cwd) {
  const r = spawnSync(binary, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TERM: 'dumb' } });
  if (r.error) throw r.error;
  return { code: r.status, out: r.stdout.toString('latin1'), err: r.stderr.toString('latin1') };
}

// The sample image and bitmap that biostool makes: {image, bitmap} paths in `dir`.
export function sample(dir) {
  const image = join(dir, 'sample.bin');
  const bitmap = join(dir, 'sample.bmp');
  const r = run(BIOSTOOL, ['sample', image, bitmap], dir);
  if (r.code !== 0) throw new Error(`biostool sample: ${r.out}${r.err}`);
  return { image, bitmap };
}

// What `bioslogo` makes of a copy of the image, named as the page names it. `files` are
// copied beside it under their own names. Gives the bytes of `result` after the run.
function native(imageBytes, imageName, files, args, result = imageName) {
  const s = scratch();
  try {
    writeFileSync(s.path(imageName), imageBytes);
    for (const f of files) copyFileSync(f, s.path(basename(f)));
    const r = run(BIOSLOGO, args, s.dir);
    if (r.code !== 0) throw new Error(`bioslogo ${args.join(' ')}: exit ${r.code}\n${r.out}${r.err}`);
    return { bytes: existsSync(s.path(result)) ? readFileSync(s.path(result)) : null, ...r };
  } finally {
    s.remove();
  }
}

export function nativeInsert(imageBytes, bitmapPath, code, gray = false) {
  const args = ['bios.bin', basename(bitmapPath), `/${code}`];
  if (gray) args.push('/s');
  return native(imageBytes, 'bios.bin', [bitmapPath], args).bytes;
}

export function nativeClear(imageBytes) {
  return native(imageBytes, 'bios.bin', [], ['bios.bin', '/c']).bytes;
}

export function nativeGet(imageBytes) {
  return native(imageBytes, 'bios.bin', [], ['bios.bin', 'saved.bmp', '/g'], 'saved.bmp').bytes;
}

// The screen as the native preview draws the image's logo: 640 x 480 RGBA, or null when the
// image has no logo.
export function nativeFrame(imageBytes) {
  const s = scratch();
  try {
    writeFileSync(s.path('bios.bin'), imageBytes);
    const walk = run(BIOSTOOL, ['walk', 'bios.bin'], s.dir);
    const found = /^result\tlogo\t(0x[0-9a-fA-F]+)/m.exec(walk.out);
    if (!found) return null;
    const unpack = run(BIOSTOOL, ['unpack', 'bios.bin', found[1], 'logo.dat'], s.dir);
    if (unpack.code !== 0) throw new Error(`biostool unpack: ${unpack.out}${unpack.err}`);
    const render = run(BIOSTOOL, ['render', 'logo.dat', 'frame.png'], s.dir);
    if (render.code !== 0) throw new Error(`biostool render: ${render.out}${render.err}`);
    return readPng(readFileSync(s.path('frame.png')));
  } finally {
    s.remove();
  }
}

// ---- PNG files (8-bit RGB or RGBA, not interlaced) ----

export function readPng(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let width = 0, height = 0, colourType = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = view.getUint32(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files');
      colourType = body[9];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType}`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgba.set(pixels.subarray(i * channels, i * channels + 3), i * 4);
    rgba[i * 4 + 3] = channels === 4 ? pixels[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// An RGBA PNG file of the pixels that pixel(x, y) gives as [r, g, b, a].
export function writePng(width, height, pixel) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), y * (width * 4 + 1) + 1 + x * 4);
  }
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// ---- bitmap files ----

export function bitmapInfo(bytes) {
  const b = Buffer.from(bytes);
  const colours = [];
  for (let i = 0; i < 256; i++) colours.push([b[56 + 4 * i], b[55 + 4 * i], b[54 + 4 * i]]);
  return {
    signature: b.toString('latin1', 0, 2),
    width: b.readInt32LE(18),
    height: b.readInt32LE(22),
    bitsPerPixel: b.readUInt16LE(28),
    colours,
  };
}

// An 8-bit bitmap whose pixels do not compress, so that its member is as long as the file.
export function noisyBitmap(width, height, seed = 12345) {
  const stride = (width + 3) & ~3;
  const b = Buffer.alloc(1078 + stride * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(1078, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(8, 28);
  b.writeUInt32LE(stride * height, 34);
  for (let i = 0; i < 256; i++) b.set([i, 255 - i, (i * 7) & 255, 0], 54 + 4 * i);
  let state = seed;
  for (let i = 1078; i < b.length; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    b[i] = state >>> 24;
  }
  return b;
}

// ---- the page ----

// The ways the page is opened: the folder from a static server, and the one file
// (bioslogo.html) from disk as a file URL.
export const MODES = ['served', 'file'];
export const ONE_FILE = join(PAGE_DIR, 'bioslogo.html');

// The page in a fresh browser, once its engine is ready (unless `ready` is false). `foreign`
// collects every request that went elsewhere than the page's server (or, for the one file,
// anywhere at all but the file). `serving` goes to the server (missing and hanging paths);
// `before(page)` runs before the page is opened.
export async function openPage({ viewport = { width: 1280, height: 800 }, mode = 'served', ready = true,
  serving = {}, before = null, url = null } = {}) {
  const server = await serve(PAGE_DIR, serving);
  const pageUrl = url || (mode === 'file' ? pathToFileURL(ONE_FILE).href : server.url);
  let browser = null;
  const close = async () => {
    if (browser) await browser.close();
    await server.close();
  };
  try {
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      // No host name resolves: the page is on 127.0.0.1, and the browser has nothing else to ask.
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
        '--disable-background-networking', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
    });
    const context = await browser.newContext({ viewport, acceptDownloads: true });
    const page = await context.newPage();
    const foreign = [];
    const problems = [];
    page.on('request', (request) => {
      const url = request.url();
      const own = mode === 'file' ? url === pageUrl : url.startsWith(server.url);
      if (!own && !url.startsWith('blob:') && !url.startsWith('data:')) foreign.push(url);
    });
    page.on('pageerror', (error) => problems.push(error.message));
    if (before) await before(page);
    const started = Date.now();
    await page.goto(pageUrl);
    if (ready) await page.locator('#status[data-state="ready"]').waitFor({ timeout: 30_000 });
    const readyMs = Date.now() - started;
    return { page, server, foreign, problems, readyMs, close };
  } catch (error) {
    // A page that did not open leaves no browser or server behind to hold the run.
    await close();
    throw error;
  }
}

// The outcome of the action that the last move started: ['ok' | 'error', text].
export async function outcome(page) {
  await page.locator('#status[data-state="ok"], #status[data-state="error"]').waitFor({ timeout: 120_000 });
  return [await page.getAttribute('#status', 'data-state'), await page.textContent('#status')];
}

export async function pick(page, input, file) {
  await page.setInputFiles(`#${input}`, file);
  return outcome(page);
}

export async function press(page, button) {
  await page.click(`#${button}`);
  return outcome(page);
}

// Presses the button and takes the download it starts: {name, bytes, outcome}.
export async function pressForDownload(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#${button}`)]);
  const path = await download.path();
  const result = { name: download.suggestedFilename(), bytes: readFileSync(path) };
  result.outcome = await outcome(page);
  return result;
}

// The canvas as the page drew it: 640 x 480 RGBA. The pixels cross over as base64 text, which
// is much quicker than an array of numbers.
export async function canvasPixels(page) {
  const text = await page.evaluate(() => {
    const c = document.getElementById('preview');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  });
  return new Uint8Array(Buffer.from(text, 'base64'));
}

// The first pixel where two RGBA frames differ, or null.
export function firstDifference(a, b, width = 640) {
  if (a.length !== b.length) return `lengths ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      const p = i >> 2;
      return `pixel (${p % width}, ${Math.floor(p / width)}): ${a.slice(p * 4, p * 4 + 4)} and ${b.slice(p * 4, p * 4 + 4)}`;
    }
  }
  return null;
}

// Drops files onto an element of the page as a person's drag from the desktop does.
export async function drop(page, selector, files) {
  const payload = files.map((f) => ({ name: basename(f), data: Array.from(readFileSync(f)) }));
  const transfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([new Uint8Array(f.data)], f.name));
    return dt;
  }, payload);
  for (const type of ['dragenter', 'dragover', 'drop']) {
    await page.dispatchEvent(selector, type, { dataTransfer: transfer });
  }
  return outcome(page);
}
