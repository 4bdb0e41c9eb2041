// SPDX-License-Identifier: GPL-3.0-or-later
// The page tells what biostool tells, in the engine's words: the board line and the warning of
// a BIOS not known to show a bitmap logo, an old logo in another format that a new one
// replaces, files chosen the wrong way round, no "fits" while Insert is off, the room checked
// also when "insert anyway" is ticked, a photo in a small room in fewer colours, and the
// worker's own refusal of a BIOS that shows no bitmap logo.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BIOSTOOL, ROOT, openPage, pick, press, pressForDownload, run, sample, scratch, writePng,
} from './support.mjs';

let dir;
let files;
let end;

// The sample image cut to `room` free bytes behind its chain, then a 0x00 byte and the rest.
function withRoom(room) {
  const image = Buffer.from(readFileSync(files.image));
  image[end + room] = 0;
  return image;
}

// An image of one member loaded at `segment`:0000, then `room` bytes of free space: with
// 0x5000, a system module that holds no code that shows a bitmap logo; with another segment,
// an image without a system module, whose answer is not known.
function oneMember(room, segment = 0x5000) {
  writeFileSync(dir.path('member.dat'), Buffer.alloc(3000, 0x90));
  run(BIOSTOOL, ['pack', 'member.dat', 'member.lzh', 'SYSTEM.BIN'], dir.dir);
  const member = readFileSync(dir.path('member.lzh'));
  member.writeUInt16LE(segment, 17);
  member[1] = member.subarray(2, 2 + member[0]).reduce((sum, b) => (sum + b) & 0xff, 0);
  // The member file's 0x00 end is the member's trailer; the system module has two.
  const trailer = Buffer.alloc(segment === 0x5000 ? 1 : 0);
  return Buffer.concat([member, trailer, Buffer.alloc(room, 0xff), Buffer.alloc(16, 0)]);
}

before(() => {
  dir = scratch();
  files = sample(dir.dir);
  end = Number(/^result\tno-logo\t(0x[0-9a-f]+)/m.exec(run(BIOSTOOL, ['walk', files.image], dir.dir).out)[1]);
  files.notKnown = dir.path('not-known.bin');
  writeFileSync(files.notKnown, oneMember(60_000, 0xe000));
  // A factory logo in another format: 3,000 bytes of data that is no bitmap.
  writeFileSync(dir.path('other.dat'), Buffer.alloc(3000, 0x5a));
  run(BIOSTOOL, ['pack', 'other.dat', 'other.lzh', 'LOGO.BMP'], dir.dir);
  const member = readFileSync(dir.path('other.lzh'));
  const image = readFileSync(files.image);
  files.otherFormat = dir.path('factory.bin');
  writeFileSync(files.otherFormat, Buffer.concat([image.subarray(0, end), member, image.subarray(end + member.length)]));
  files.tiny = dir.path('tiny.bin');
  writeFileSync(files.tiny, withRoom(1751));
  files.refuses = dir.path('no-logo-code.bin');
  writeFileSync(files.refuses, oneMember(60_000));
  files.refusesTight = dir.path('no-logo-code-tight.bin');
  writeFileSync(files.refusesTight, oneMember(3000));
  files.photo = join(ROOT, 'docs/photo.jpg');
  files.png = dir.path('photo.png');
  writeFileSync(files.png, writePng(400, 300, (x, y) => [(x * 255) / 400, (y * 255) / 300, (x ^ y) & 255, 255]));
});
after(() => dir.remove());

function infoLine(image, key) {
  return new RegExp(`^${key}: +(.*)$`, 'm').exec(run(BIOSTOOL, ['info', image], dir.dir).out)?.[1] ?? null;
}

// The row of the page's facts that `term` names.
async function factsRow(page, term) {
  return page.$$eval('#info dt', (terms, wanted) => {
    const dt = terms.find((t) => t.textContent === wanted);
    return dt ? dt.nextElementSibling.textContent : null;
  }, term);
}

describe('the page and biostool tell the same', () => {
  let p;
  before(async () => {
    p = await openPage();
  });
  after(async () => {
    if (p) await p.close();
  });

  test('a photo into an image with room for 1,750 bytes goes in with fewer colours, as biostool insert puts it in', async () => {
    const { page } = p;
    assert.equal((await pick(page, 'image', files.tiny))[0], 'ok');
    assert.equal((await pick(page, 'picture', files.photo))[0], 'ok');
    await page.selectOption('#placement', 'a2');
    await page.setChecked('#gray', false);
    const [state, text] = await press(page, 'insert');
    assert.equal(state, 'ok', text);
    const [, w, h, colours] = /^photo\.jpg is in as (\d+) × (\d+) in (\d+) colours: /.exec(text).map(Number);
    assert.ok(colours < 256 && w >= 64, text);
    const saved = await pressForDownload(page, 'save');

    const out = dir.path('tiny-by-biostool.bin');
    const native = run(BIOSTOOL, ['insert', files.tiny, files.photo, '--placement', 'a2', '--output', out, '--force'], dir.dir);
    assert.equal(native.code, 0, native.err);
    const nativePicture = JSON.parse(run(BIOSTOOL, ['info', out, '--json'], dir.dir).out).picture;
    // The browser scales the photo itself: the size may differ by a few pixels, the colours
    // by the unused entries of a table; the number of the schedule each table fills is one.
    assert.ok(Math.abs(w - nativePicture.width) <= Math.max(3, nativePicture.width * 0.1),
      `the page ${w} × ${h}, biostool ${nativePicture.width} × ${nativePicture.height}`);
    const schedule = (n) => [16, 32, 64, 128, 256].find((c) => n <= c);
    assert.equal(schedule(colours), schedule(nativePicture.colours));
    writeFileSync(dir.path('tiny-saved.bin'), saved.bytes);
    const savedInfo = JSON.parse(run(BIOSTOOL, ['info', dir.path('tiny-saved.bin'), '--json'], dir.dir).out);
    assert.deepEqual([savedInfo.picture.width, savedInfo.picture.height, savedInfo.picture.colours], [w, h, colours]);
    assert.ok(savedInfo.logo.packed_size < 1751);
  });

  test('a BIOS not known to show a bitmap logo: the board line, Insert on without "insert anyway", the warning once the logo is in', async () => {
    const { page } = p;
    assert.equal(infoLine(files.notKnown, 'board'), 'whether this BIOS shows a bitmap logo is not known');
    assert.equal((await pick(page, 'image', files.notKnown))[0], 'ok');
    assert.equal(await factsRow(page, 'Board'), infoLine(files.notKnown, 'board'));
    const [pictureState, pictureText] = await pick(page, 'picture', files.bitmap);
    assert.equal(pictureState, 'ok', pictureText);
    assert.equal(pictureText, 'sample.bmp is an 8-bit bitmap of 320 × 120: Insert puts it in as it is.');
    assert.equal(await page.isDisabled('#insert'), false);
    assert.equal(await page.isHidden('#bios-check'), true);
    await page.selectOption('#placement', 'f0');
    await page.setChecked('#gray', false);
    const [state, text] = await press(page, 'insert');
    assert.equal(state, 'ok', text);
    const s = scratch();
    try {
      writeFileSync(s.path('not-known.bin'), readFileSync(files.notKnown));
      const native = run(BIOSTOOL, ['insert', 'not-known.bin', files.bitmap], s.dir);
      assert.equal(native.code, 0, native.err);
      const warning = native.err.trim().replace('not-known.bin: warning: ', '');
      assert.equal(warning, 'whether this BIOS shows a bitmap logo is not known; the logo is put in all the same');
      assert.ok(text.endsWith(` Warning: ${warning}.`), text);
      const saved = await pressForDownload(page, 'save');
      assert.ok(Buffer.compare(saved.bytes, readFileSync(s.path('not-known.bin'))) === 0, 'byte for byte as biostool');
    } finally {
      s.remove();
    }
  });

  test('a factory logo in another format: the facts say so and how to keep it, the insertion that it went', async () => {
    const { page } = p;
    assert.equal(infoLine(files.otherFormat, 'picture'), 'in another format (3,000 bytes), not a bitmap; `biostool get --raw` saves it');
    assert.equal((await pick(page, 'image', files.otherFormat))[0], 'ok');
    assert.equal(await factsRow(page, 'Picture'),
      'in another format (3,000 bytes), not a bitmap; a new logo replaces it; "Save the logo\'s data as it is" keeps it');
    assert.equal(await page.isVisible('#get-raw'), true);
    assert.equal((await pick(page, 'picture', files.bitmap))[0], 'ok');
    const [state, text] = await press(page, 'insert');
    assert.equal(state, 'ok', text);
    assert.ok(text.endsWith(' The old logo (3,000 bytes in another format) was replaced; factory.bin as you chose it keeps it.'), text);
  });

  test('files chosen the wrong way round are told as biostool tells them', async () => {
    const { page } = p;
    const [imageState, imageText] = await pick(page, 'image', files.bitmap);
    assert.equal(imageState, 'error');
    assert.equal(imageText, 'sample.bmp is a picture, not a BIOS image: the image comes first. Choose it as the picture, and a BIOS image as the image.');
    const [photoState, photoText] = await pick(page, 'image', files.photo);
    assert.equal(photoState, 'error');
    assert.match(photoText, /^photo\.jpg is a picture, not a BIOS image: the image comes first\./);
    assert.match(run(BIOSTOOL, ['insert', files.bitmap, files.image], dir.dir).err, /sample\.bmp is a picture, not a BIOS image: the image comes first/);
    assert.equal((await pick(page, 'image', files.image))[0], 'ok');
    const [pictureState, pictureText] = await pick(page, 'picture', files.image);
    assert.equal(pictureState, 'error');
    assert.equal(pictureText, 'sample.bin is a BIOS image, not a picture: the image comes first. Choose it as the image, and a picture as the picture.');
  });

  test('a bitmap whose info header is not the 40-byte one is refused, as biostool insert refuses it', async () => {
    const { page } = p;
    const odd = dir.path('odd.bmp');
    const bitmap = Buffer.from(readFileSync(files.bitmap));
    bitmap.writeUInt32LE(124, 14);  // biSize 124 over the 40-byte layout
    writeFileSync(odd, bitmap);
    const image = dir.path('for-odd.bin');
    writeFileSync(image, readFileSync(files.image));
    const native = run(BIOSTOOL, ['insert', image, odd, '--output', dir.path('odd-out.bin')], dir.dir);
    assert.equal(native.code, 1);
    assert.equal(native.err, `${odd}: the bitmap file is damaged\n`);
    assert.equal((await pick(page, 'image', image))[0], 'ok');
    await pick(page, 'picture', odd);
    const [state, text] = await press(page, 'insert');
    assert.equal(state, 'error', text);
    assert.equal(text, 'odd.bmp cannot go in: the bitmap file is damaged.');
  });

  test('an 8-bit bitmap larger than the screen is converted, as biostool insert converts it', async () => {
    const { page } = p;
    const big = dir.path('big.bmp');
    const bitmap = readFileSync(files.bitmap);
    // The sample bitmap's headers with 800 x 600 sides and pixels to match.
    const offBits = bitmap.readUInt32LE(10);
    const pixels = Buffer.alloc(800 * 600);
    for (let i = 0; i < pixels.length; i++) pixels[i] = (i % 800) >> 2;
    const file = Buffer.concat([bitmap.subarray(0, offBits), pixels]);
    file.writeUInt32LE(file.length, 2);
    file.writeInt32LE(800, 18);
    file.writeInt32LE(600, 22);
    file.writeUInt32LE(pixels.length, 34);
    writeFileSync(big, file);
    assert.equal((await pick(page, 'image', files.notKnown))[0], 'ok');
    const [state, text] = await pick(page, 'picture', big);
    assert.equal(state, 'ok', text);
    assert.equal(text, 'big.bmp is a picture of 800 × 600: Insert fits it into the room of the image, in as many colours as fit.');
  });

  test('while Insert is off no status says it fits, and "insert anyway" turns it on only for a picture that fits', async () => {
    const { page } = p;
    assert.equal((await pick(page, 'image', files.refuses))[0], 'ok');
    assert.equal(await factsRow(page, 'Board'), infoLine(files.refuses, 'board'));
    await page.setChecked('#insert-anyway', false);
    const [, pngText] = await pick(page, 'picture', files.png);
    assert.equal(pngText, 'photo.png is a picture of 400 × 300.');
    const [, bitmapText] = await pick(page, 'picture', files.bitmap);
    assert.equal(bitmapText, 'sample.bmp is an 8-bit bitmap of 320 × 120.');
    await page.selectOption('#placement', 'f1');
    await page.locator('#status:not([data-state="busy"])').waitFor();
    const recheck = await page.textContent('#status');
    assert.doesNotMatch(recheck, /fits/);
    assert.equal(await page.isDisabled('#insert'), true);
    await page.check('#insert-anyway');
    assert.equal(await page.isDisabled('#insert'), false);

    // Too little room: the room check looks at the room alone, and Insert stays off.
    await page.uncheck('#insert-anyway');
    const [state, text] = await pick(page, 'image', files.refusesTight);
    assert.equal(state, 'ok', text);
    assert.match(text, / sample\.bmp does not go in: the new logo needs [\d,]+ bytes; the largest logo this image takes is 2,999 bytes\.$/);
    await page.check('#insert-anyway');
    assert.equal(await page.isDisabled('#insert'), true);
    assert.match(await page.textContent('#insert-why'), /^The picture cannot go in: the new logo needs [\d,]+ bytes; the largest logo this image takes is 2,999 bytes\.$/);
    await page.uncheck('#insert-anyway');
  });

  test('the worker refuses a BIOS that shows no bitmap logo by itself, without the page\'s buttons', async () => {
    const { page } = p;
    const answers = await page.evaluate(async ({ image, bitmap, png }) => {
      const worker = new Worker('./worker.js', { type: 'module' });
      let id = 0;
      const ask = (message) => new Promise((resolve) => {
        const mine = ++id;
        worker.onmessage = (event) => {
          if (event.data.id === mine && event.data.progress === undefined) resolve(event.data);
        };
        worker.postMessage({ id: mine, ...message });
      });
      const bytes = Uint8Array.from(image);
      const insert = await ask({ op: 'insert', image: bytes, bitmap: Uint8Array.from(bitmap), code: 'f0', gray: false, name: 'logo.bmp', imageName: 'bios.bin' });
      await ask({ op: 'picture', blob: new Blob([Uint8Array.from(png)], { type: 'image/png' }) });
      const fit = await ask({ op: 'fit', image: bytes, code: 'f0', gray: false, name: 'photo.bmp', imageName: 'bios.bin' });
      worker.terminate();
      return { insert: [insert.ok, insert.error], fit: [fit.ok, fit.error] };
    }, { image: [...readFileSync(files.refuses)], bitmap: [...readFileSync(files.bitmap)], png: [...readFileSync(files.png)] });
    assert.deepEqual(answers, { insert: [false, 'no_bitmap_logo_code'], fit: [false, 'no_bitmap_logo_code'] });
  });
});
