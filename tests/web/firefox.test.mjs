// SPDX-License-Identifier: GPL-3.0-or-later
// The one file (bioslogo.html) opened from disk in Debian's Firefox, driven over WebDriver BiDi
// by puppeteer-core: the engine starts, an image goes through insert and comes down byte for
// byte as bioslogo writes it, and nothing is asked of any other address.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { ONE_FILE, nativeInsert, sample, scratch } from './support.mjs';

const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
// Under CI the browser is one of the packages the tests need; elsewhere its absence skips.
const missing = existsSync(FIREFOX) ? false : `${FIREFOX} is not installed (Debian's firefox-esr)`;
if (missing && process.env.CI === 'true') throw new Error(`${missing}: CI needs it for the page's Firefox test`);

let dir;
let files;
before(() => {
  dir = scratch();
  files = sample(dir.dir);
});
after(() => dir?.remove());

// The bytes of the download `name` in `folder`, once Firefox has finished writing it (it
// writes into NAME.part beside it and then moves that into place).
async function downloaded(folder, name) {
  for (let i = 0; i < 1200; i++) {
    const names = readdirSync(folder);
    if (names.includes(name) && !names.some((n) => n.endsWith('.part'))) return readFileSync(join(folder, name));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`no download ${name} in ${folder}: ${readdirSync(folder).join(', ')}`);
}

test('Firefox: the one file from disk inserts a logo, and the image saved is what bioslogo writes; nothing asked of anywhere', { skip: missing }, async () => {
  const downloads = dir.path('downloads');
  const profile = dir.path('profile');
  mkdirSync(downloads);
  mkdirSync(profile);
  const sink = createServer((request, response) => response.writeHead(502).end());
  sink.on('connect', (request, socket) => socket.destroy());
  await new Promise((resolve) => sink.listen(0, '127.0.0.1', resolve));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      // Downloads go into the scratch folder without asking.
      'browser.download.folderList': 2,
      'browser.download.dir': downloads,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      // A request over http(s) goes no further than a proxy here that refuses it.
      'network.proxy.type': 1,
      'network.proxy.http': '127.0.0.1',
      'network.proxy.http_port': sink.address().port,
      'network.proxy.ssl': '127.0.0.1',
      'network.proxy.ssl_port': sink.address().port,
      'network.proxy.allow_hijacking_localhost': true,
    },
  });
  try {
    const page = await browser.newPage();
    const pageUrl = pathToFileURL(ONE_FILE).href;
    const foreign = [];
    const problems = [];
    page.on('request', (request) => {
      const url = request.url();
      if (url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:')) foreign.push(url);
    });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(pageUrl);
    await page.waitForSelector('#status[data-state="ready"]', { timeout: 30_000 });

    const outcome = async () => {
      await page.waitForSelector('#status[data-state="ok"], #status[data-state="error"]', { timeout: 120_000 });
      return page.$eval('#status', (s) => [s.dataset.state, s.textContent]);
    };
    const pick = async (id, file) => {
      await (await page.$(`#${id}`)).uploadFile(file);
      return outcome();
    };
    const press = async (id) => {
      await page.click(`#${id}`);
      return outcome();
    };

    assert.equal((await pick('image', files.image))[0], 'ok');
    assert.equal((await pick('picture', files.bitmap))[0], 'ok');
    await page.select('#placement', 'f0');
    const [state, text] = await press('insert');
    assert.equal(state, 'ok', text);
    assert.match(text, /^sample\.bmp is in: centre; the logo takes [\d,]+ of 84,735 bytes\. Save the image to keep it\.$/);

    assert.equal((await press('save'))[0], 'ok');
    const saved = await downloaded(downloads, 'sample.bin');
    const expected = nativeInsert(readFileSync(files.image), files.bitmap, 'f0');
    assert.ok(Buffer.compare(saved, expected) === 0, 'the image saved is what bioslogo /f0 writes');
    assert.equal((await press('get'))[0], 'ok');
    assert.deepEqual(await downloaded(downloads, 'sample-logo.bmp'), readFileSync(files.bitmap));

    assert.deepEqual(foreign, []);
    assert.deepEqual(problems, []);
    // The watch sees what the browser asks of the network (the page's own policy stops a picture
    // from elsewhere before it is asked for, so the probe is a page of another address).
    await page.goto('http://probe.invalid/probe');
    assert.equal(foreign[0], 'http://probe.invalid/probe');
  } finally {
    await browser.close();
    await new Promise((resolve) => sink.close(resolve));
  }
});
