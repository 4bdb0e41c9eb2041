// SPDX-License-Identifier: GPL-3.0-or-later
// The page wherever it is opened and however it is used: the start that fails says so and what
// to try, buttons that cannot work are off with their reason, the placement list as biostool
// lists it, a phone's screen, the keyboard alone, and axe-core's checks in each state.
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import {
  BIOSTOOL, MODES, PAGE_DIR, nativeInsert, noisyBitmap, openPage, outcome, pick, press, pressForDownload, run, sample,
  scratch, writePng,
} from './support.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let dir;
let files;
before(() => {
  dir = scratch();
  files = sample(dir.dir);
  const image = readFileSync(files.image);
  const end = Number(/^result\tno-logo\t(0x[0-9a-f]+)/m.exec(run(BIOSTOOL, ['walk', files.image], dir.dir).out)[1]);
  // A logo member whose content is no picture: 3,000 bytes of noise, packed as it is.
  files.noise = noisyBitmap(64, 64, 777).subarray(1078, 4078);
  writeFileSync(dir.path('noise.dat'), files.noise);
  run(BIOSTOOL, ['pack', 'noise.dat', 'noise.lzh', 'LOGO.BMP'], dir.dir);
  const noiseMember = readFileSync(dir.path('noise.lzh'));
  files.unshown = dir.path('unshown.bin');
  writeFileSync(files.unshown, Buffer.concat([image.subarray(0, end), noiseMember, image.subarray(end + noiseMember.length)]));
  // The same with another member written over the logo's end: the logo is not the last member.
  writeFileSync(dir.path('other.dat'), Buffer.alloc(500, 0x5a));
  run(BIOSTOOL, ['pack', 'other.dat', 'other.lzh', 'OTHER.BIN'], dir.dir);
  const other = readFileSync(dir.path('other.lzh'));
  const at = end + noiseMember.length - 1;
  files.notLast = dir.path('not-last.bin');
  writeFileSync(files.notLast, Buffer.concat([readFileSync(files.unshown).subarray(0, at), other,
    image.subarray(at + other.length)]));
  // 3,000 bytes of room behind the chain: too little for the sample bitmap.
  files.tight = dir.path('tight.bin');
  writeFileSync(files.tight, image.subarray(0, end + 3000));
  // An image whose BIOS shows no bitmap logo: its system module (the first member, loaded at
  // 5000:0000) holds none of the code that shows one, then the trailer byte, free space and
  // the end block.
  writeFileSync(dir.path('system.dat'), Buffer.alloc(3000, 0x90));
  run(BIOSTOOL, ['pack', 'system.dat', 'system.lzh', 'SYSTEM.BIN'], dir.dir);
  const system = readFileSync(dir.path('system.lzh'));
  system.writeUInt16LE(0x5000, 17);
  system[1] = system.subarray(2, 2 + system[0]).reduce((sum, b) => (sum + b) & 0xff, 0);
  files.noLogoCode = dir.path('no-logo-code.bin');
  writeFileSync(files.noLogoCode, Buffer.concat([system, Buffer.from([0]), Buffer.alloc(60_000, 0xff), Buffer.alloc(16, 0)]));
  files.png = dir.path('photo.png');
  writeFileSync(files.png, writePng(400, 300, (x, y) => [(x * 255) / 400, (y * 255) / 300, (x ^ y) & 255, 255]));
  // The sample image and bitmap under names longer than any box of the page.
  files.longImage = dir.path('the-bios-image-of-the-second-office-machine-as-it-came-from-the-board-maker.bin');
  copyFileSync(files.image, files.longImage);
  files.longBitmap = dir.path('New-boot-logo-for-every-machine-of-the-office-final-version-two-reviewed.bmp');
  copyFileSync(files.bitmap, files.longBitmap);
});
after(() => dir.remove());

// The line of `biostool info` about a new logo, after "new logo: cannot be put in: ".
function infoReason(image) {
  const out = run(BIOSTOOL, ['info', image], dir.dir).out;
  return /^new logo: cannot be put in: (.*)$/m.exec(out)?.[1] ?? null;
}

// The board line of `biostool info`, after "board:".
function infoBoard(image) {
  return /^board: +(.*)$/m.exec(run(BIOSTOOL, ['info', image], dir.dir).out)?.[1] ?? null;
}

// What axe-core finds on the page as it is now.
async function axeViolations(page) {
  await page.evaluate(AXE);
  return page.evaluate(async () => (await window.axe.run(document)).violations.map((v) =>
    `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

describe('a start that fails', () => {
  const WHAT_TO_TRY = 'Reload the page. If that does not help, use a current version of Chromium, Firefox ' +
    'or another browser that runs WebAssembly, with JavaScript on.';
  const cases = [
    // how, what the page is given, the cause in its words, what to try, whether ten seconds pass
    ['the WebAssembly is not found', { serving: { missing: ['/engine.wasm'] } }, 'its WebAssembly could not be loaded', WHAT_TO_TRY, false],
    ['the worker is not found', { serving: { missing: ['/worker.js'] } }, 'its script could not be loaded', WHAT_TO_TRY, false],
    ['the WebAssembly never comes', { serving: { hang: ['/engine.wasm'] } }, 'it did not start within 10 seconds', WHAT_TO_TRY, true],
  ];
  for (const [how, options, cause, advice, waits] of cases) {
    test(`${how}: the status is an error that says so and what to try`, async () => {
      const p = await openPage({ ...options, ready: false, before: waits ? (page) => page.clock.install() : null });
      try {
        const { page } = p;
        if (waits) {
          await page.waitForFunction(() => document.readyState === 'complete');
          await page.clock.fastForward(10_000);
        }
        await page.locator('#status[data-state="error"]').waitFor({ timeout: 30_000 });
        assert.equal(await page.textContent('#status'), `The engine could not be started: ${cause}. ${advice}`);
        for (const id of ['insert', 'clear', 'save', 'get']) assert.equal(await page.isDisabled(`#${id}`), true, id);
      } finally {
        await p.close();
      }
    });
  }

  test('the folder\'s page opened from disk says at once, from its address, that the folder must be served, and points to bioslogo.html', async () => {
    // The page's clock stands still from before it opens: the start's ten seconds never pass,
    // so only the page's address can tell.
    let opened = 0;
    const p = await openPage({
      url: pathToFileURL(join(PAGE_DIR, 'index.html')).href,
      ready: false,
      before: async (page) => {
        await page.clock.install();
        await page.clock.pauseAt(new Date());
        opened = Date.now();
      },
    });
    try {
      const { page } = p;
      await page.locator('#status[data-state="error"]').waitFor({ timeout: 9_000 });
      const told = Date.now() - opened;
      console.log(`# the folder's page from disk told after ${told} ms`);
      assert.ok(told < 10_000, `${told} ms: no sooner than the start's own ten seconds`);
      assert.equal(await page.textContent('#status'), 'The engine could not be started: this page was opened from a ' +
        'folder on disk (its address starts with file:), where browsers do not let it load its engine. Open ' +
        'bioslogo.html (the page in one file, made beside it) instead, or serve the folder with a static web server.');
      for (const id of ['insert', 'clear', 'save', 'get']) assert.equal(await page.isDisabled(`#${id}`), true, id);
      // The watch's ten seconds, when they pass, leave the words as they are.
      await page.clock.fastForward(10_000);
      assert.equal(await page.getAttribute('html', 'data-engine'), 'not-served');
      assert.match(await page.textContent('#status'), /^The engine could not be started: this page was opened from a folder on disk/);
      // axe-core runs on the page's timers.
      await page.clock.resume();
      assert.deepEqual(await axeViolations(page), []);
    } finally {
      await p.close();
    }
  });
});

describe('buttons that cannot work', () => {
  test('are off with the reason beside them, and on once they can work', async () => {
    const p = await openPage({ mode: 'file' });
    try {
      const { page } = p;
      const reasons = async () => Object.fromEntries(await Promise.all(['insert', 'clear', 'save', 'get'].map(async (id) =>
        [id, (await page.isDisabled(`#${id}`)) ? await page.textContent(`#${id}-why`) : 'on'])));
      const noImage = 'Choose a BIOS image first.';
      assert.deepEqual(await reasons(), { insert: noImage, clear: noImage, save: noImage, get: noImage });

      const unchanged = 'Nothing is changed yet: insert a picture or take the logo out first.';
      await pick(page, 'image', files.image);
      assert.deepEqual(await reasons(), { insert: 'Choose a picture.', clear: 'The image has no logo.', save: unchanged, get: 'The image has no logo.' });

      // Too little room for the chosen bitmap: the engine's words, as biostool says them.
      await pick(page, 'image', files.tight);
      const [state, text] = await pick(page, 'picture', files.bitmap);
      assert.equal(state, 'error', text);
      const tool = run(BIOSTOOL, ['insert', '--quiet', '--output', 'unused.bin', files.tight, files.bitmap], dir.dir);
      assert.equal(tool.code, 1);
      // biostool adds its own way out, an option the page does not have.
      const words = tool.err.trim().replace(`${files.tight}: `, '').replace('; `--fit` converts the picture to a size that fits', '');
      assert.match(words, /^the new logo needs [\d,]+ bytes; the largest logo this image takes is 2,999 bytes$/);
      assert.equal((await reasons()).insert, `The picture cannot go in: ${words}.`);

      // A logo that is not the last member: biostool info's reason.
      await pick(page, 'image', files.notLast);
      const notLast = infoReason(files.notLast);
      assert.match(notLast, /^the logo is not the last member of the image/);
      assert.equal((await reasons()).insert, `This image cannot take a logo: ${notLast}.`);

      // With room, Insert is on; after it, Save image is.
      await pick(page, 'image', files.image);
      assert.equal((await reasons()).insert, 'on');
      assert.equal((await press(page, 'insert'))[0], 'ok');
      assert.deepEqual(await reasons(), { insert: 'on', clear: 'on', save: 'on', get: 'on' });
      assert.equal(await page.isHidden('#get-raw'), true);
    } finally {
      await p.close();
    }
  });

  for (const mode of MODES) {
    test(`${mode}: a BIOS that shows no bitmap logo: Insert is off until "insert anyway", and then inserts as biostool --no-bios-check`, async () => {
      const p = await openPage({ mode });
      try {
        const { page } = p;
        assert.match(infoBoard(files.noLogoCode), /^this BIOS shows no bitmap logo/, 'the image is one that biostool refuses');
        assert.equal((await pick(page, 'image', files.noLogoCode))[0], 'ok');
        assert.equal((await pick(page, 'picture', files.bitmap))[0], 'ok');
        assert.equal(await page.isVisible('#insert-anyway'), true);
        assert.equal(await page.isChecked('#insert-anyway'), false);
        assert.equal(await page.isDisabled('#insert'), true);
        const refusal = 'This BIOS has no code that shows a bitmap logo: the board would not show it, and some ' +
          'boards stop on it. Tick "insert anyway" to put it in all the same.';
        assert.equal(await page.textContent('#insert-why'), refusal);
        // Said once on the page.
        const said = await page.evaluate(() => document.body.innerText.split('has no code that shows a bitmap logo').length - 1);
        assert.equal(said, 1);

        await page.check('#insert-anyway');
        assert.equal(await page.isDisabled('#insert'), false);
        assert.equal(await page.textContent('#insert-why'), '');
        const [state, text] = await press(page, 'insert');
        assert.equal(state, 'ok', text);
        const saved = await pressForDownload(page, 'save');
        assert.equal(saved.name, 'no-logo-code.bin');

        const s = scratch();
        try {
          writeFileSync(s.path('bios.bin'), readFileSync(files.noLogoCode));
          const refused = run(BIOSTOOL, ['insert', 'bios.bin', files.bitmap], s.dir);
          assert.equal(refused.code, 1, 'biostool refuses it without --no-bios-check');
          const forced = run(BIOSTOOL, ['insert', 'bios.bin', files.bitmap, '--no-bios-check'], s.dir);
          assert.equal(forced.code, 0, forced.err);
          assert.ok(Buffer.compare(saved.bytes, readFileSync(s.path('bios.bin'))) === 0, 'byte for byte as biostool --no-bios-check');
        } finally {
          s.remove();
        }
      } finally {
        await p.close();
      }
    });
  }

  test('a logo that cannot be shown is not saved as a bitmap, and its data can be saved as it is', async () => {
    const p = await openPage({ mode: 'file' });
    try {
      const { page } = p;
      assert.equal((await pick(page, 'image', files.unshown))[0], 'ok');
      assert.equal(await page.isDisabled('#get'), true);
      assert.match(await page.textContent('#get-why'), /^The logo cannot be shown as a picture: .+\. You can save its data as it is\.$/);
      assert.equal(await page.isDisabled('#clear'), false, 'it can still be taken out');
      const raw = await pressForDownload(page, 'get-raw');
      assert.equal(raw.name, 'unshown-logo.bin');
      assert.equal(raw.outcome[0], 'ok');
      assert.deepEqual(raw.bytes, Buffer.from(files.noise));
    } finally {
      await p.close();
    }
  });
});

test('the placement list has each placement once, in the groups and words of biostool insert --help', async () => {
  const help = run(BIOSTOOL, ['insert', '--help'], dir.dir).out;
  const groups = [];
  for (const line of help.slice(help.indexOf('Placements')).split('\n').slice(1)) {
    let m;
    if ((m = /^ (\S.*):$/.exec(line))) groups.push([m[1], []]);
    else if ((m = /^ {2}(\S+) +(\S.*)$/.exec(line))) groups.at(-1)[1].push([m[1], m[2]]);
  }
  assert.equal(groups.length, 2);
  const p = await openPage();
  try {
    const page = await p.page.$$eval('#placement optgroup', (list) => list.map((g) =>
      [g.label, [...g.querySelectorAll('option')].map((o) => [o.value, o.textContent])]));
    assert.deepEqual(page, groups);
    const words = page.flatMap(([, options]) => options.map(([, w]) => w));
    assert.equal(new Set(words).size, words.length, 'each placement once');
    assert.equal(words.length, 12);
  } finally {
    await p.close();
  }
});

describe('a narrow screen, the keyboard and axe-core', () => {
  // Everything on the page lies within the screen's width; the canvas and the status are in
  // view. Gives the problems found.
  async function layoutProblems(page) {
    return page.evaluate(() => {
      const problems = [];
      const width = window.innerWidth;
      const height = window.innerHeight;
      for (const e of document.body.querySelectorAll('*')) {
        const b = e.getBoundingClientRect();
        if (b.width === 0 && b.height === 0) continue;
        if (b.left < -0.5 || b.right > width + 0.5) problems.push(`${e.tagName}#${e.id}.${e.className}: ${b.left}-${b.right}`);
      }
      for (const id of ['preview', 'status']) {
        const b = document.getElementById(id).getBoundingClientRect();
        if (b.top < -0.5 || b.bottom > height + 0.5) problems.push(`#${id} out of view: ${b.top}-${b.bottom}`);
      }
      if (document.documentElement.scrollWidth > width) problems.push(`scroll width ${document.documentElement.scrollWidth}`);
      return problems;
    });
  }

  test('at 390 x 844 the canvas and the status are in view after every step, nothing wider than the screen, and axe finds nothing', async () => {
    const p = await openPage({ mode: 'file', viewport: { width: 390, height: 844 } });
    try {
      const { page } = p;
      const steps = [
        ['ready', async () => null],
        ['image', () => pick(page, 'image', files.image)],
        ['picture', async () => {
          await page.locator('#picture').scrollIntoViewIfNeeded();
          return pick(page, 'picture', files.png);
        }],
        ['placement', async () => {
          await page.selectOption('#placement', 'a3');
          return null;
        }],
        ['insert', async () => {
          await page.locator('#insert').scrollIntoViewIfNeeded();
          return press(page, 'insert');
        }],
        ['facts open', async () => {
          await page.locator('#info summary').click();
          return null;
        }],
        ['clear', () => press(page, 'clear')],
        ['an image with a logo that cannot be shown', () => pick(page, 'image', files.unshown)],
        ['a refused file', () => pick(page, 'image', files.png)],
      ];
      for (const [step, move] of steps) {
        const r = await move();
        if (r && step !== 'a refused file') assert.equal(r[0], 'ok', `${step}: ${r[1]}`);
        assert.deepEqual(await layoutProblems(page), [], step);
        assert.deepEqual(await axeViolations(page), [], step);
      }
      if (process.env.BIOSLOGO_WEB_SHOTS) await page.screenshot({ path: `${process.env.BIOSLOGO_WEB_SHOTS}/page-390-steps.png` });
    } finally {
      await p.close();
    }
  });

  test('axe finds nothing on the wide page, in a start that failed either', async () => {
    for (const options of [{}, { serving: { missing: ['/engine.wasm'] }, ready: false }]) {
      const p = await openPage(options);
      try {
        if (!options.ready && options.ready !== undefined) await p.page.locator('#status[data-state="error"]').waitFor();
        assert.deepEqual(await axeViolations(p.page), [], JSON.stringify(options));
      } finally {
        await p.close();
      }
    }
  });

  test('every control has a label and the whole flow goes by keyboard alone', async () => {
    const p = await openPage({ mode: 'file' });
    try {
      const { page } = p;
      const labels = await page.$$eval('input, select, button', (list) => list.filter((e) => !e.hidden).map((e) =>
        [e.id, (e.labels && [...e.labels].map((l) => l.textContent.trim()).join(' ')) || e.textContent.trim()]));
      for (const [id, label] of labels) assert.ok(label.length > 2, `#${id} has a label`);
      assert.equal(await page.getAttribute('#status', 'aria-live'), 'polite');

      // A control is off while the page is busy (a change of the placement or of gray checks
      // the room again): the keys wait for the outcome, as a person waits for the status.
      const tabTo = async (id) => {
        await page.locator('#status:not([data-state="busy"])').waitFor();
        for (let i = 0; i < 20; i++) {
          await page.keyboard.press('Tab');
          if (await page.evaluate(() => document.activeElement.id) === id) return;
        }
        assert.fail(`Tab does not reach #${id}`);
      };
      const choose = async (id, file) => {
        await tabTo(id);
        // Chromium now and then lets a key press go by without opening the chooser right
        // after the last one closed: the key is pressed again, on the same control.
        let chooser = null;
        for (let i = 0; i < 3 && !chooser; i++) {
          [chooser] = await Promise.all([page.waitForEvent('filechooser', { timeout: 5_000 }).catch(() => null),
            page.keyboard.press('Space')]);
          assert.equal(await page.evaluate(() => document.activeElement.id), id);
        }
        assert.ok(chooser, `Space on #${id} opens the file chooser`);
        await chooser.setFiles(file);
        return outcome(page);
      };
      assert.equal((await choose('image', files.image))[0], 'ok');
      assert.equal((await choose('picture', files.bitmap))[0], 'ok');
      await tabTo('placement');
      await page.keyboard.press('ArrowDown');
      assert.equal(await page.$eval('#placement', (s) => s.value), 'f01');
      await tabTo('gray');
      await page.keyboard.press('Space');
      assert.equal(await page.isChecked('#gray'), true);
      await tabTo('insert');
      await page.keyboard.press('Enter');
      const [state, text] = await outcome(page);
      assert.equal(state, 'ok', text);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'insert', 'the focus stays on Insert');
      await tabTo('save');
      const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
      const saved = readFileSync(await download.path());
      assert.ok(Buffer.compare(saved, nativeInsert(readFileSync(files.image), files.bitmap, 'f01', true)) === 0,
        'the image saved is what bioslogo /f01 /s writes');
      writeFileSync(dir.path('keyboard.bin'), saved);
      const room = /^room: +(.*)$/m.exec(run(BIOSTOOL, ['info', dir.path('keyboard.bin')], dir.dir).out)[1];
      assert.equal(text, `sample.bmp is in, turned gray: centre, with the "Booting Progress" label; ${room}. ` +
        'Save the image to keep it.');
    } finally {
      await p.close();
    }
  });
});

describe('the page holds still', () => {
  const WIDE = { width: 1280, height: 800 };
  const PHONE = { width: 390, height: 844 };

  // The layout's boxes, rounded to the pixel: [x, width] of each.
  const BOXES = ['.screen', '.controls', '#preview', '#status', '#image', '#picture', '#placement', '#insert', '.facts'];
  function boxes(page) {
    return page.evaluate((selectors) => Object.fromEntries(selectors.map((s) => {
      const b = document.querySelector(s).getBoundingClientRect();
      return [s, [Math.round(b.x), Math.round(b.width)]];
    })), BOXES);
  }

  // Text that runs out of its own box: each element whose content is wider than it, or whose
  // box reaches past its parent's.
  function overflowing(page) {
    return page.evaluate(() => [...document.querySelectorAll('#status, #info dd, #chosen dd, .step, .action')]
      .filter((e) => e.scrollWidth > e.clientWidth + 0.5 ||
        e.getBoundingClientRect().right > e.parentElement.getBoundingClientRect().right + 0.5)
      .map((e) => `${e.tagName}#${e.id}.${e.className}`));
  }

  // Whether the element is the one at its own centre, nothing of the page drawn over it.
  function seenAt(page, selector) {
    return page.evaluate((s) => {
      const e = document.querySelector(s);
      const b = e.getBoundingClientRect();
      const at = document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2);
      return at && (at === e || e.contains(at)) ? 'seen' : `under ${at ? `${at.tagName}#${at.id}` : 'nothing'} at ${Math.round(b.y)}`;
    }, selector);
  }

  async function insertIn(page, image, bitmap) {
    assert.equal((await pick(page, 'image', image))[0], 'ok');
    assert.equal((await pick(page, 'picture', bitmap))[0], 'ok');
    const [state, text] = await press(page, 'insert');
    assert.equal(state, 'ok', text);
    return text;
  }

  for (const viewport of [WIDE, PHONE]) {
    test(`${viewport.width} x ${viewport.height}: the columns stay where they are whatever the status and the names say, the names wrap in their own box and stand in full beside the facts`, async () => {
      const p = await openPage({ viewport, mode: 'file' });
      try {
        const { page } = p;
        const start = await boxes(page);
        await insertIn(page, files.image, files.bitmap);
        const short = await boxes(page);
        const text = await insertIn(page, files.longImage, files.longBitmap);
        assert.match(text, /^New-boot-logo-for-every-machine-of-the-office-final-version-two-reviewed\.bmp is in: centre; the logo takes [\d,]+ of 84,735 bytes\. Save the image to keep it\.$/);
        const long = await boxes(page);
        assert.deepEqual(short, start, 'after an insertion');
        assert.deepEqual(long, start, 'with long names');
        if (viewport === WIDE) {
          assert.deepEqual(start['#status'], [28, 668], 'the status is as wide as the screen');
          assert.deepEqual(start['.controls'], [720, 532], 'the controls take the rest');
          assert.deepEqual(start['#preview'].slice(1), [640]);
        }
        assert.deepEqual(await overflowing(page), []);
        // The names in full: the image's among the facts, the picture's beside them.
        assert.match(await page.textContent('#info'), /Image\s*the-bios-image-of-the-second-office-machine-as-it-came-from-the-board-maker\.bin, 262,144 bytes/);
        assert.equal(await page.textContent('#chosen-picture'), 'New-boot-logo-for-every-machine-of-the-office-final-version-two-reviewed.bmp');
        assert.equal(await page.isVisible('#chosen'), true);
        assert.deepEqual(await axeViolations(page), []);
        if (process.env.BIOSLOGO_WEB_SHOTS) {
          await page.screenshot({ path: `${process.env.BIOSLOGO_WEB_SHOTS}/after-insert-${viewport.width}x${viewport.height}.png` });
        }
      } finally {
        await p.close();
      }
    });
  }

  test('390 x 844: the control that takes the focus, going back or on, is seen, not under the boot screen', async () => {
    const p = await openPage({ viewport: PHONE, mode: 'file' });
    try {
      const { page } = p;
      await insertIn(page, files.image, files.bitmap);
      const order = ['image', 'picture', 'placement', 'gray', 'insert', 'clear', 'save', 'get'];
      await page.locator('#get').focus();
      for (const [key, ids] of [['Shift+Tab', order.slice(0, -1).reverse()], ['Tab', order.slice(1)]]) {
        for (const id of ids) {
          await page.keyboard.press(key);
          assert.equal(await page.evaluate(() => document.activeElement.id), id, `${key} reaches #${id}`);
          assert.equal(await seenAt(page, `#${id}`), 'seen', `${key} to #${id}`);
        }
      }
    } finally {
      await p.close();
    }
  });

  const reasons = [
    // the image, what stands beside Insert that is off
    ['too little room', 'tight', '#insert-why'],
    ['a BIOS that shows no bitmap logo', 'noLogoCode', '#insert-anyway'],
  ];
  for (const [how, image, shown] of reasons) {
    test(`390 x 844, ${how}: the reason beside Insert comes into view with the status`, async () => {
      const p = await openPage({ viewport: PHONE, mode: 'file' });
      try {
        const { page } = p;
        await pick(page, 'image', files[image]);
        await pick(page, 'picture', files.bitmap);
        assert.equal(await page.isDisabled('#insert'), true);
        for (const selector of ['#status', '#insert-why', shown]) {
          assert.equal(await seenAt(page, selector), 'seen', selector);
        }
        assert.deepEqual(await axeViolations(page), []);
      } finally {
        await p.close();
      }
    });
  }
});
