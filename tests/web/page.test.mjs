// SPDX-License-Identifier: GPL-3.0-or-later
// The page as a person meets it: its controls, what it refuses, files dropped onto it, one
// screen at 1280 x 800 and a narrow one, and an image that goes through insert, get and
// clear and comes back as it was.
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  BIOSTOOL, MODES, PLACEMENTS, canvasPixels, drop, openPage, pick, press, pressForDownload, run, sample, scratch,
} from './support.mjs';

let dir;
let files;
before(() => {
  dir = scratch();
  files = sample(dir.dir);
  files.text = dir.path('notes.txt');
  writeFileSync(files.text, 'These are notes, not a BIOS image.\n'.repeat(40));
});
after(() => dir.remove());

// The room line of `biostool info` about the image, after "room:".
function infoRoom(image) {
  return /^room: +(.*)$/m.exec(run(BIOSTOOL, ['info', image], dir.dir).out)?.[1] ?? null;
}

describe('the page', () => {
  test('is ready with the controls it promises, says files stay here, and asks no other origin', async () => {
    const p = await openPage();
    try {
      const { page } = p;
      for (const id of ['image', 'picture']) {
        assert.equal(await page.getAttribute(`#${id}`, 'type'), 'file', id);
      }
      assert.equal(await page.getAttribute('#gray', 'type'), 'checkbox');
      for (const id of ['insert', 'clear', 'save', 'get']) {
        assert.equal(await page.evaluate((i) => document.getElementById(i).tagName, id), 'BUTTON', id);
      }
      const options = await page.$$eval('#placement option', (list) => list.map((o) => [o.value, o.textContent.trim()]));
      assert.deepEqual(options.map(([value]) => value), PLACEMENTS);
      const words = Object.fromEntries(options);
      const expected = {
        f0: /^centre$/, f1: /^top left$/, f2: /^top right$/, f3: /^bottom right$/, f4: /^bottom left$/,
        f01: /^centre, with the "Booting Progress" label$/,
        f31: /^bottom right, with the "Booting Progress" label$/,
        a2: /^top right, with the boot messages$/, a3: /^bottom right, with the boot messages$/,
      };
      for (const [code, words_] of Object.entries(expected)) assert.match(words[code], words_, code);
      assert.equal(await page.$eval('#placement', (s) => s.value), 'f0');

      const canvas = await page.$eval('#preview', (c) => [c.tagName, c.width, c.height]);
      assert.deepEqual(canvas, ['CANVAS', 640, 480]);
      const pixels = await canvasPixels(page);
      assert.ok(pixels.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0)), 'the screen is black without an image');

      assert.match(await page.textContent('body'), /never leave this computer/);
      for (const id of ['insert', 'clear', 'save', 'get']) {
        assert.equal(await page.isDisabled(`#${id}`), true, `${id} waits for an image`);
      }
      await pick(page, 'image', files.image);
      assert.deepEqual(p.foreign, []);
      assert.deepEqual(p.problems, []);
      console.log(`# page ready after ${p.readyMs} ms`);
    } finally {
      await p.close();
    }
  });

  for (const mode of MODES) {
    test(`${mode}: refuses a file that is not a BIOS image, and nothing can be saved from it`, async () => {
      const p = await openPage({ mode });
      try {
        const { page } = p;
        assert.deepEqual((await pick(page, 'image', files.image))[0], 'ok');
        const [state, text] = await pick(page, 'image', files.text);
        assert.equal(state, 'error');
        // The reason in the plain words that biostool writes.
        const tool = run(BIOSTOOL, ['info', files.text], dir.dir);
        assert.equal(tool.code, 1);
        assert.equal(text, `notes.txt is not a BIOS image this page can work on: ${tool.err.trim().replace(`${files.text}: `, '')}.`);
        for (const id of ['insert', 'clear', 'save', 'get']) {
          assert.equal(await page.isDisabled(`#${id}`), true, id);
        }
        assert.match(await page.textContent('#info'), /notes\.txt was refused/);
        const pixels = await canvasPixels(page);
        assert.ok(pixels.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0)), 'the screen is black again');
      } finally {
        await p.close();
      }
    });

  }

  for (const mode of MODES) {
    test(`${mode}: takes files dropped onto the page or onto a step`, async () => {
      const p = await openPage({ mode });
      try {
        const { page } = p;
        // Anywhere on the page: the picture goes to the picture, the other file to the image.
        let [state, text] = await drop(page, 'body', [files.bitmap, files.image]);
        assert.equal(state, 'ok', text);
        assert.match(await page.textContent('#info'), /sample\.bin, 262,144 bytes/);
        assert.equal(await page.isEnabled('#insert'), true);
        assert.equal(text, 'sample.bmp is an 8-bit bitmap of 320 × 120: Insert puts it in as it is.');
        // Onto a step: to that step's input, whatever the file looks like.
        [state, text] = await drop(page, '#image-step', [files.text]);
        assert.equal(state, 'error', text);
      } finally {
        await p.close();
      }
    });
  }

  for (const mode of MODES) {
    test(`${mode}: an image goes through insert, get and clear and comes back as it was, asking nothing of anywhere else`, async () => {
      const p = await openPage({ mode });
      try {
        const { page } = p;
        const original = readFileSync(files.image);
        const [loaded, loadedText] = await pick(page, 'image', files.image);
        assert.equal(loaded, 'ok', loadedText);
        // The room as biostool info tells it, in the status and the facts.
        const room = infoRoom(files.image);
        assert.equal(room, 'the largest logo this image takes is 84,735 bytes');
        assert.equal(loadedText, `sample.bin is loaded. It has no logo; ${room}.`);
        assert.match(await page.textContent('#info'), new RegExp(`Room\\s*${room}, at offset 44,886 \\(0x0000AF56\\)`));
        await pick(page, 'picture', files.bitmap);
        await page.selectOption('#placement', 'f0');
        const [state, text] = await press(page, 'insert');
        assert.match(await page.textContent('#info'), /Logo\s*at offset [\d,]+ \(0x[0-9A-F]{8}\)/);

        const changed = await pressForDownload(page, 'save');
        assert.equal(changed.name, 'sample.bin');
        // The whole line: the room of the new image as biostool info tells it, and no colours
        // merged for a placement without the boot messages.
        const s = scratch();
        try {
          writeFileSync(s.path('new.bin'), changed.bytes);
          const newRoom = infoRoom(s.path('new.bin'));
          assert.match(newRoom, /^the logo takes [\d,]+ of 84,735 bytes$/);
          assert.equal(state, 'ok', text);
          assert.equal(text, `sample.bmp is in: centre; ${newRoom}. Save the image to keep it.`);
        } finally {
          s.remove();
        }
        assert.equal(changed.outcome[0], 'ok');
        assert.equal(changed.bytes.length, original.length);
        assert.notDeepEqual(changed.bytes, original);
        const screen = await canvasPixels(page);
        assert.ok(screen.some((v, i) => i % 4 !== 3 && v !== 0), 'the logo is on the screen');

        const logo = await pressForDownload(page, 'get');
        assert.equal(logo.name, 'sample-logo.bmp');
        assert.deepEqual(logo.bytes, readFileSync(files.bitmap));

        assert.equal((await press(page, 'clear'))[0], 'ok');
        const cleared = await pressForDownload(page, 'save');
        assert.deepEqual(cleared.bytes, original);
        assert.equal(await page.isDisabled('#get'), true, 'no logo to get');
        assert.equal(await page.isDisabled('#clear'), true, 'no logo to take out');
        assert.deepEqual(p.foreign, []);
        assert.deepEqual(p.problems, []);
      } finally {
        await p.close();
      }
    });
  }

  test('an image named ".bin" saves its logo as ".bin-logo.bmp" and itself as ".bin"', async () => {
    const p = await openPage();
    const s = scratch();
    try {
      const { page } = p;
      copyFileSync(files.image, s.path('.bin'));
      assert.equal((await pick(page, 'image', s.path('.bin')))[0], 'ok');
      assert.equal((await pick(page, 'picture', files.bitmap))[0], 'ok');
      assert.equal((await press(page, 'insert'))[0], 'ok');
      // The names the page gives its downloads (Chromium itself drops a name's leading dot
      // when it writes the file).
      await page.evaluate(() => {
        window.downloadNames = [];
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          window.downloadNames.push(this.download);
          return click.call(this);
        };
      });
      const logo = await pressForDownload(page, 'get');
      assert.equal(logo.outcome[1], 'The logo is handed to your browser\'s downloads as .bin-logo.bmp.');
      assert.deepEqual(logo.bytes, readFileSync(files.bitmap));
      await pressForDownload(page, 'save');
      assert.deepEqual(await page.evaluate(() => window.downloadNames), ['.bin-logo.bmp', '.bin']);
    } finally {
      s.remove();
      await p.close();
    }
  });

  test('fits one screen at 1280 x 800 with the canvas at its real size, and a narrow one', async () => {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
      const p = await openPage({ viewport });
      try {
        const { page } = p;
        await pick(page, 'image', files.image);
        const box = await page.locator('#preview').boundingBox();
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${viewport.width}: ${overflow} px wider than the window`);
        if (viewport.width === 1280) {
          assert.deepEqual([box.width, box.height], [640, 480]);
          for (const id of ['image', 'picture', 'placement', 'gray', 'insert', 'clear', 'save', 'get', 'status', 'preview']) {
            const b = await page.locator(`#${id}`).boundingBox();
            assert.ok(b.y + b.height <= 800 && b.x + b.width <= 1280, `#${id} is on the screen`);
          }
          await page.screenshot({ path: dir.path('wide.png') });
        } else {
          assert.ok(box.width <= viewport.width && Math.abs(box.width / box.height - 4 / 3) < 0.01, 'the screen scales');
          const b = await page.locator('#insert').boundingBox();
          assert.ok(b.width > 40 && b.x >= 0 && b.x + b.width <= viewport.width);
        }
        if (process.env.BIOSLOGO_WEB_SHOTS) {
          await page.screenshot({ path: `${process.env.BIOSLOGO_WEB_SHOTS}/page-${viewport.width}.png`, fullPage: true });
        }
      } finally {
        await p.close();
      }
    }
  });
});
