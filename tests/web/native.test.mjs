// SPDX-License-Identifier: GPL-3.0-or-later
// The page against the native programs: what a person downloads after insert, get and clear
// is byte for byte what bioslogo makes of the same files, and the canvas is pixel for pixel
// the frame that biostool render draws; served, and as the one file opened from disk.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  canvasPixels, firstDifference, nativeClear, nativeFrame, nativeGet, nativeInsert, noisyBitmap, openPage,
  pick, press, pressForDownload, run, sample, scratch, BIOSTOOL, MODES,
} from './support.mjs';

let dir;
let files;
before(() => {
  dir = scratch();
  files = sample(dir.dir);
  files.noisy = dir.path('noisy.bmp');
  writeFileSync(files.noisy, noisyBitmap(640, 480));
  files.small = dir.path('small.bmp');
  writeFileSync(files.small, noisyBitmap(64, 48));
});
after(() => {
  dir.remove();
});

// The room line of `biostool info` about the image's bytes, after "room:".
function infoRoom(imageBytes) {
  const s = scratch();
  try {
    writeFileSync(s.path('bios.bin'), imageBytes);
    return /^room: +(.*)$/m.exec(run(BIOSTOOL, ['info', 'bios.bin'], s.dir).out)?.[1] ?? null;
  } finally {
    s.remove();
  }
}

// What biostool insert says on standard error of the bitmap's colours that the boot
// messages take ('' when none), the bitmap named by its file name.
function mergedLine(bitmap, name, code, gray) {
  const args = ['insert', '--quiet', '--force', '--placement', code, '--output', 'unused.bin', files.image, bitmap];
  if (gray) args.push('--gray');
  const tool = run(BIOSTOOL, args, dir.dir);
  assert.equal(tool.code, 0, tool.err);
  return tool.err.trim().replace(bitmap, name);
}

// The status after an insertion of an 8-bit bitmap, whole, from biostool's words: the
// placement, the room of the new image and the colours merged.
function insertedText(name, words, gray, room, merged) {
  return `${name} is in${gray ? ', turned gray' : ''}: ${words}; ${room}. Save the image to keep it.${merged ? ` ${merged}.` : ''}`;
}

function black() {
  const frame = new Uint8Array(640 * 480 * 4);
  for (let i = 3; i < frame.length; i += 4) frame[i] = 255;
  return frame;
}

async function expectScreenOf(page, imageBytes, what) {
  const native = nativeFrame(imageBytes);
  const difference = firstDifference(await canvasPixels(page), native ? native.rgba : black());
  assert.equal(difference, null, `${what}: the canvas differs from biostool render at ${difference}`);
}

for (const mode of MODES) describe(`the page (${mode}) and the native programs`, () => {
  let p;
  before(async () => {
    p = await openPage({ mode });
  });
  after(async () => {
    if (p) await p.close();
  });

  // Each case inserts the sample bitmap into the sample image with a placement and /s or not.
  const cases = [
    ['f0', false], ['f3', false], ['f41', false], ['f21', true], ['a2', false], ['a3', true],
  ];
  for (const [code, gray] of cases) {
    test(`/${code}${gray ? ' /s' : ''}: insert, the screen, get and clear as bioslogo does them`, async () => {
      const { page } = p;
      const original = readFileSync(files.image);
      assert.equal((await pick(page, 'image', files.image))[0], 'ok');
      assert.equal((await pick(page, 'picture', files.bitmap))[0], 'ok');
      await page.selectOption('#placement', code);
      await page.setChecked('#gray', gray);
      const [state, text] = await press(page, 'insert');
      assert.equal(state, 'ok', text);

      const inserted = await pressForDownload(page, 'save');
      assert.equal(inserted.name, 'sample.bin');
      const expected = nativeInsert(original, files.bitmap, code, gray);
      assert.ok(Buffer.compare(inserted.bytes, expected) === 0, 'the saved image is what bioslogo writes');
      const words = await page.$eval('#placement option:checked', (o) => o.textContent);
      assert.equal(text, insertedText('sample.bmp', words, gray, infoRoom(inserted.bytes),
        mergedLine(files.bitmap, 'sample.bmp', code, gray)));
      await expectScreenOf(page, inserted.bytes, 'after insert');

      const logo = await pressForDownload(page, 'get');
      assert.ok(Buffer.compare(logo.bytes, nativeGet(inserted.bytes)) === 0, 'the logo is what /g writes');

      assert.equal((await press(page, 'clear'))[0], 'ok');
      const cleared = await pressForDownload(page, 'save');
      assert.ok(Buffer.compare(cleared.bytes, nativeClear(inserted.bytes)) === 0, 'the cleared image is what /c writes');
      await expectScreenOf(page, cleared.bytes, 'after clear');
    });
  }

  test('an image with a logo shows it on loading, with the facts biostool walk gives', async () => {
    const { page } = p;
    const withLogo = dir.path('with-logo.bin');
    writeFileSync(withLogo, nativeInsert(readFileSync(files.image), files.bitmap, 'f41'));
    const [state, text] = await pick(page, 'image', withLogo);
    assert.equal(state, 'ok', text);
    await expectScreenOf(page, readFileSync(withLogo), 'on loading');
    const walk = run(BIOSTOOL, ['walk', withLogo], dir.dir).out;
    const [, offset, method, packed, original] = /^member\t(0x[0-9a-f]+)\t(\S+)\t(\d+)\t(\d+)\t4000:0000/m.exec(walk);
    const info = await page.textContent('#info');
    const decimal = Number(offset).toLocaleString('en-US');
    assert.ok(info.includes(`offset ${decimal} (0x${Number(offset).toString(16).toUpperCase().padStart(8, '0')})`), info);
    assert.ok(info.includes(`${Number(packed).toLocaleString('en-US')} bytes packed`), info);
    assert.ok(info.includes(`${Number(original).toLocaleString('en-US')} bytes unpacked`), info);
    assert.match(info, /bottom left, with the "Booting Progress" label \(f41\)/);
    assert.equal(method, '-lh5-');
  });

  test('a bitmap too large for the room is refused in plain words when it is chosen, Insert off with the reason', async () => {
    const { page } = p;
    await pick(page, 'image', files.image);
    await page.selectOption('#placement', 'f0');
    await page.setChecked('#gray', false);
    const [state, text] = await pick(page, 'picture', files.noisy);
    assert.equal(state, 'error');
    // The same plain words as biostool's.
    const tool = run(BIOSTOOL, ['insert', '--quiet', '--force', '--output', 'unused.bin', files.image, files.noisy], dir.dir);
    assert.equal(tool.code, 1);
    // biostool adds its own way out, an option the page does not have.
    const words = tool.err.trim().replace(`${files.image}: `, '').replace('; `--fit` converts the picture to a size that fits', '');
    assert.match(words, /^the new logo needs [\d,]+ bytes; the largest logo this image takes is [\d,]+ bytes$/);
    assert.equal(text, `noisy.bmp is an 8-bit bitmap of 640 × 480, but it does not go into sample.bin: ${words}.`);
    assert.equal(await page.isDisabled('#insert'), true);
    assert.equal(await page.textContent('#insert-why'), `The picture cannot go in: ${words}.`);
    // Nothing changed: the image is not offered for saving.
    assert.equal(await page.isDisabled('#save'), true);
  });

  test('a bitmap whose colours the boot messages take says how many, as biostool does', async () => {
    const { page } = p;
    const original = readFileSync(files.image);
    await pick(page, 'image', files.image);
    await pick(page, 'picture', files.small);
    await page.selectOption('#placement', 'a3');
    await page.setChecked('#gray', false);
    const [state, text] = await press(page, 'insert');
    assert.equal(state, 'ok', text);
    const line = mergedLine(files.small, 'small.bmp', 'a3', false);
    assert.match(line, /^small\.bmp: \d+ colours were merged to make room for the boot messages' black, white and gray; `--fit` keeps them apart$/);
    const saved = await pressForDownload(page, 'save');
    assert.ok(Buffer.compare(saved.bytes, nativeInsert(original, files.small, 'a3')) === 0);
    assert.equal(text, insertedText('small.bmp', 'bottom right, with the boot messages', false, infoRoom(saved.bytes), line));
  });
});
