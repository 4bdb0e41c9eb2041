// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures that are not 8-bit bitmaps: the search for the largest size that fits, the
// engine's quantiser with the colours of the boot messages and the bitmap file it makes,
// and the whole way through the page.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import {
  PAGE_DIR, BIOSTOOL, MODES, bitmapInfo, nativeGet, nativeInsert, openPage, pick, press, pressForDownload,
  run, sample, scratch, writePng,
} from './support.mjs';

const { MESSAGE_COLOURS } = await import(pathToFileURL(join(PAGE_DIR, 'convert.js')));

// The bitmap file that the page's worker makes of RGBA pixels with the engine's quantiser,
// in a worker of its own on the served page.
async function engineQuantise(page, rgba, width, height, messageColours) {
  const answer = await page.evaluate(async ({ pixels, width, height, messageColours }) => {
    const worker = new Worker('./worker.js', { type: 'module' });
    const data = await new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.postMessage({ id: 1, op: 'quantise', rgba: Uint8Array.from(pixels), width, height, messageColours });
    });
    worker.terminate();
    return data.ok ? { ok: true, bytes: Array.from(data.bytes) } : data;
  }, { pixels: Array.from(rgba), width, height, messageColours });
  assert.ok(answer.ok, JSON.stringify(answer));
  return Buffer.from(answer.bytes);
}

// The indices of a bitmap file, top line first.
function indicesOf(file) {
  const info = bitmapInfo(file);
  const offBits = file.readUInt32LE(10);
  const stride = (info.width + 3) & ~3;
  const out = [];
  for (let y = info.height - 1; y >= 0; y--) {
    for (let x = 0; x < info.width; x++) out.push(file[offBits + y * stride + x]);
  }
  return out;
}

// Picks the image and the picture and inserts the picture in the centre, in colour; answers
// the page's message.
async function insertInColour(page, image, picture) {
  assert.equal((await pick(page, 'image', image))[0], 'ok');
  assert.equal((await pick(page, 'picture', picture))[0], 'ok');
  await page.selectOption('#placement', 'f0');
  await page.setChecked('#gray', false);
  const [state, text] = await press(page, 'insert');
  assert.equal(state, 'ok', text);
  return text;
}

describe('the engine\'s quantiser', () => {
  let p;
  before(async () => {
    p = await openPage();
  });
  after(async () => {
    if (p) await p.close();
  });

  function gradient(w, h) {
    const rgba = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) rgba.set([(x * 255) / w, (y * 255) / h, ((x + y) * 3) & 255, 255], 4 * (y * w + x));
    }
    return rgba;
  }

  for (const messageColours of [false, true]) {
    test(`256 colours${messageColours ? ' with black, white and gray fixed' : ''}, each pixel one of them`, async () => {
      const [w, h] = [61, 40];
      const file = await engineQuantise(p.page, gradient(w, h), w, h, messageColours);
      const info = bitmapInfo(file);
      assert.deepEqual([info.signature, info.width, info.height, info.bitsPerPixel], ['BM', w, h, 8]);
      assert.equal(file.readUInt32LE(2), file.length);
      const entries = file.readUInt32LE(46);
      assert.ok(entries > 64 && entries <= 256, `${entries} entries`);
      assert.equal(file.readUInt32LE(10), 54 + 4 * entries);
      // Rows padded to 64 bytes.
      assert.equal(file.length, 54 + 4 * entries + 64 * h);
      if (messageColours) assert.deepEqual(info.colours.slice(0, 3), MESSAGE_COLOURS);
      assert.deepEqual(info.colours[0], [0, 0, 0], 'black first, for the screen around the logo');
      const indices = indicesOf(file);
      assert.equal(indices.length, w * h);
      assert.ok(indices.every((i) => i < entries), 'each pixel one of the entries');
      assert.ok(new Set(indices).size > 64, 'the picture keeps its colours');
      // The top left pixel (0, 0, 0) is black, the first of the last stored row.
      assert.equal(indices[0], 0);
    });
  }

  test('a picture without black has black as entry 0 all the same', async () => {
    const [w, h] = [50, 30];
    const rgba = new Uint8Array(w * h * 4);
    for (let i = 0; i < w * h; i++) rgba.set([255, 100 + (i % 120), 40 + (i % 7) * 20, 255], 4 * i);
    for (const messageColours of [false, true]) {
      const file = await engineQuantise(p.page, rgba, w, h, messageColours);
      assert.deepEqual(bitmapInfo(file).colours[0], [0, 0, 0]);
      assert.ok(!indicesOf(file).includes(0), 'no pixel is black');
    }
  });
});

// Served, and as the one file opened from disk.
for (const mode of MODES) describe(`pictures through the page (${mode})`, () => {
  let dir;
  let files;
  let p;
  before(async () => {
    dir = scratch();
    files = sample(dir.dir);
    files.png = dir.path('photo.png');
    writeFileSync(files.png, writePng(800, 600, (x, y) => [(x * 255) / 800, (y * 255) / 600, ((x ^ y) * 2) & 255, 255]));
    files.bmp24 = dir.path('flat.bmp');
    writeFileSync(files.bmp24, bitmap24(300, 200));
    // The sample image with only 12,000 free bytes behind its chain.
    const walk = run(BIOSTOOL, ['walk', files.image], dir.dir).out;
    const end = Number(/^result\tno-logo\t(0x[0-9a-f]+)/m.exec(walk)[1]);
    files.tight = dir.path('tight.bin');
    writeFileSync(files.tight, Buffer.concat([readFileSync(files.image).subarray(0, end), Buffer.alloc(12_000, 0xff)]));
    p = await openPage({ mode });
  });
  after(async () => {
    if (p) await p.close();
    dir.remove();
  });

  const cases = [
    // picture, image, placement, gray, the largest size the screen takes
    ['png', 'image', 'a3', false, [640, 480]],
    ['png', 'tight', 'f0', false, [640, 480]],
    ['bmp24', 'image', 'a2', true, [300, 200]],
  ];
  for (const [picture, image, code, gray, [maxW, maxH]] of cases) {
    test(`a ${picture} into the ${image} image with /${code}${gray ? ' /s' : ''} is fitted by size and colours and inserted as biostool insert does it`, async () => {
      const { page } = p;
      assert.equal((await pick(page, 'image', files[image]))[0], 'ok');
      const [pictureState, pictureText] = await pick(page, 'picture', files[picture]);
      assert.equal(pictureState, 'ok', pictureText);
      await page.selectOption('#placement', code);
      await page.setChecked('#gray', gray);
      const [state, text] = await press(page, 'insert');
      assert.equal(state, 'ok', text);
      const [, w, h, colours] = /is in as (\d+) × (\d+) in (\d+) colours/.exec(text).map(Number);
      assert.ok(w <= maxW && h <= maxH && Math.abs(w / h - maxW / maxH) < 2 / Math.min(w, h), text);
      if (image === 'tight') assert.ok(w < maxW, 'a tight room takes a smaller picture');
      // biostool insert fits the same picture into the same room by the same search; the
      // page's scaling is the browser's, so the size may differ by a few pixels of the longer
      // side, and the colours by their table's unused entries: the number of the schedule
      // (16, 32, 64, 128, 256) that each table fills is the same.
      const inserted = dir.path(`inserted-${picture}-${image}-${code}.bin`);
      const native = run(BIOSTOOL, ['insert', files[image], files[picture], '--output', inserted, '--force',
        '--placement', code, '--quiet', ...(gray ? ['--gray'] : [])], dir.dir);
      assert.equal(native.code, 0, native.err);
      const nativeInfo = JSON.parse(run(BIOSTOOL, ['info', inserted, '--json'], dir.dir).out).picture;
      assert.ok(Math.abs(w - nativeInfo.width) <= Math.max(2, nativeInfo.width * 0.05),
        `the page ${w} × ${h}, biostool ${nativeInfo.width} × ${nativeInfo.height}`);
      const schedule = (n) => [16, 32, 64, 128, 256].find((c) => n <= c);
      assert.equal(schedule(colours), schedule(nativeInfo.colours), `the page ${colours} colours, biostool ${nativeInfo.colours}`);
      if (image === 'tight') assert.ok(colours < 256, 'a tight room takes fewer colours');
      if (picture === 'bmp24') assert.deepEqual([w, h], [maxW, maxH], 'flat colours take the whole picture');

      const saved = await pressForDownload(page, 'save');
      const logo = nativeGet(saved.bytes);
      const info = bitmapInfo(logo);
      assert.deepEqual([info.width, info.height, info.bitsPerPixel], [w, h, 8]);
      if (code.startsWith('a') && !gray) {
        for (const colour of MESSAGE_COLOURS) assert.ok(info.colours.some((c) => c.join() === colour.join()), `${colour} in the table`);
      }
      // The page made an 8-bit bitmap and inserted it as bioslogo inserts that bitmap (named
      // as the page names the member). A gray logo is gray already: it goes in without /s,
      // and its pixels come back the same.
      mkdirSync(dir.path('again'), { recursive: true });
      const bitmap = join(dir.path('again'), `${picture === 'png' ? 'photo' : 'flat'}.bmp`);
      writeFileSync(bitmap, logo);
      const again = nativeInsert(readFileSync(files[image]), bitmap, code, false);
      if (gray) {
        const offBits = logo.readUInt32LE(10);
        assert.ok(Buffer.compare(nativeGet(again).subarray(offBits), logo.subarray(offBits)) === 0);
      } else {
        assert.ok(Buffer.compare(again, saved.bytes) === 0, 'bioslogo makes the same image of the same bitmap');
      }
    });
  }

  // The page and biostool convert --fit give one size for one picture and image, its
  // shorter side rounded: 215.68, 240.5 and 320.5 pixels make 216, 241 and 321.
  const rounded = [
    [[1000, 337], [640, 216]],
    [[1280, 481], [640, 241]],
    [[641, 960], [321, 480]],
  ];
  for (const [[w, h], [wantW, wantH]] of rounded) {
    test(`a ${w} x ${h} picture is fitted to ${wantW} x ${wantH} by the page and by biostool`, async () => {
      const { page } = p;
      const png = dir.path(`band-${w}x${h}.png`);
      writeFileSync(png, writePng(w, h, (x, y) => [(x * 7) & 255, (y * 5) & 255, 90, 255]));
      const native = run(BIOSTOOL, ['convert', png, dir.path(`native-${w}x${h}.bmp`), '--fit', files.image, '--quiet'], dir.dir);
      assert.equal(native.code, 0, native.err);
      const nativeInfo = bitmapInfo(readFileSync(dir.path(`native-${w}x${h}.bmp`)));
      assert.deepEqual([nativeInfo.width, nativeInfo.height], [wantW, wantH], 'biostool');

      const text = await insertInColour(page, files.image, png);
      const [, pw, ph] = /is in as (\d+) × (\d+) in \d+ colours/.exec(text).map(Number);
      assert.deepEqual([pw, ph], [wantW, wantH], 'the page');
    });
  }

  // Half-transparent pixels go over black with rounding: 1, 3 and 200 at alpha 128 make
  // 0.502, 1.506 and 100.39, that is 1, 2 and 100 (cutting would give 0, 1 and 100).
  test('a half-transparent picture goes over black rounded', async () => {
    const { page } = p;
    const png = dir.path('half.png');
    writeFileSync(png, writePng(40, 20, (x) => (x < 20 ? [1, 3, 200, 128] : [255, 255, 255, 255])));
    await insertInColour(page, files.image, png);
    const saved = await pressForDownload(page, 'save');
    const logo = nativeGet(saved.bytes);
    const info = bitmapInfo(logo);
    const offBits = logo.readUInt32LE(10);
    const stride = (info.width + 3) & ~3;
    const at = (x, y) => info.colours[logo[offBits + (info.height - 1 - y) * stride + x]];
    assert.deepEqual(at(5, 10), [1, 2, 100]);
    assert.deepEqual(at(30, 10), [255, 255, 255]);
  });
});

// A 24-bit bitmap of flat colour bands, which the browser decodes.
function bitmap24(width, height) {
  const stride = (width * 3 + 3) & ~3;
  const b = Buffer.alloc(54 + stride * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) b.set([(y * 40) & 255, (x * 3) & 255, 200], 54 + y * stride + x * 3);
  }
  return b;
}
