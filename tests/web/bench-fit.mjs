// SPDX-License-Identifier: GPL-3.0-or-later
// How long the page takes to fit a photo into an image and turn it into 256 colours, against
// `biostool insert` of the same picture into the same image. A benchmark, run on request
// only (scripts/test-web.sh does not run it), after scripts/test-web.sh or its builds:
//
//   node tests/web/bench-fit.mjs [RUNS]
//
// The photo is made with ImageMagick: 4000 x 3000 JPEG of a blurred fractal plasma with a
// little noise. Each side runs RUNS times (default 5); the median and the range are printed.
// The page's time is from pressing Insert to its status saying the outcome (the fit, the
// quantising and the insertion of every size tried); the decoding of the JPEG happens when
// the picture is chosen and is given apart. biostool's time is the whole run of the program
// (decoding, fitting, quantising, inserting, writing the image).
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { BIOSTOOL, openPage, pick, run, sample, scratch } from './support.mjs';

const runs = Number(process.argv[2] || 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function figures(name, values) {
  const s = (ms) => (ms / 1000).toFixed(2);
  console.log(`${name}: median ${s(median(values))} s (${s(Math.min(...values))}-${s(Math.max(...values))} s, ${values.length} runs)`);
}

const dir = scratch();
try {
  const files = sample(dir.dir);
  const photo = dir.path('photo.jpg');
  const made = spawnSync('convert', ['-seed', '7', '-size', '1000x750', 'plasma:fractal', '-blur', '0x1',
    '-resize', '4000x3000!', '-attenuate', '0.4', '+noise', 'Gaussian', '-quality', '90', photo]);
  if (made.status !== 0) throw new Error(`ImageMagick's convert: ${made.stderr}`);
  console.log(`photo: 4000 x 3000 JPEG, ${readFileSync(photo).length} bytes; image: biostool sample, placement f0`);

  const native = [];
  let nativeSize = '';
  for (let i = 0; i < runs; i++) {
    const started = process.hrtime.bigint();
    const r = run(BIOSTOOL, ['insert', files.image, photo, '--output', dir.path('native.bin'), '--force', '--quiet'], dir.dir);
    native.push(Number(process.hrtime.bigint() - started) / 1e6);
    if (r.code !== 0) throw new Error(`biostool insert: ${r.out}${r.err}`);
    const info = run(BIOSTOOL, ['get', dir.path('native.bin'), dir.path('native.bmp'), '--force'], dir.dir);
    if (info.code === 0) {
      const bmp = readFileSync(dir.path('native.bmp'));
      nativeSize = `${bmp.readInt32LE(18)} x ${bmp.readInt32LE(22)}`;
    }
  }

  const page = [];
  const decode = [];
  let pageSize = '';
  const p = await openPage();
  try {
    const [state, text] = await pick(p.page, 'image', files.image);
    if (state !== 'ok') throw new Error(text);
    await p.page.selectOption('#placement', 'f0');
    for (let i = 0; i < runs; i++) {
      let started = Date.now();
      const [pictureState, pictureText] = await pick(p.page, 'picture', photo);
      decode.push(Date.now() - started);
      if (pictureState !== 'ok') throw new Error(pictureText);
      started = Date.now();
      await p.page.click('#insert');
      await p.page.locator('#status[data-state="ok"], #status[data-state="error"]').waitFor({ timeout: 120_000 });
      page.push(Date.now() - started);
      const outcome = await p.page.textContent('#status');
      if ((await p.page.getAttribute('#status', 'data-state')) !== 'ok') throw new Error(outcome);
      pageSize = (/is in as (\d+ × \d+)/.exec(outcome) || [, outcome])[1].replace('×', 'x');
    }
  } finally {
    await p.close();
  }

  figures(`biostool insert (${nativeSize})`, native);
  figures(`page, Insert to its outcome (${pageSize})`, page);
  figures('page, choosing the picture (decoding)', decode);
  console.log(`page / biostool: ${(median(page) / median(native)).toFixed(2)} (with the decoding ${((median(page) + median(decode)) / median(native)).toFixed(2)})`);
} finally {
  dir.remove();
}
