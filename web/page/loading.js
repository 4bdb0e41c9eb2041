// SPDX-License-Identifier: GPL-3.0-or-later
// The page's watch over its own start, a plain script that runs where the page's modules do
// not. The folder's page opened from disk (a file: address) cannot load its engine, since
// browsers refuse modules, workers and WebAssembly from beside a file: the status says so
// as soon as the page is there, and points to bioslogo.html, the page in one file, which
// works from disk. Elsewhere, when the engine has not said that it is ready (data-engine on
// the root element) within ten seconds, the status turns to an error that says what to try.
// worker-calls.js uses the same words when the engine fails sooner.
(function () {
  'use strict';
  var TIMEOUT_MS = 10000;
  var root = document.documentElement;

  // The one-file page carries its worker's script in itself (worker-calls.js).
  function notServed() {
    return location.protocol === 'file:' && !document.getElementById('worker-source');
  }

  function whatToTry() {
    if (notServed()) {
      return 'Open bioslogo.html (the page in one file, made beside it) instead, or serve the ' +
        'folder with a static web server.';
    }
    return 'Reload the page. If that does not help, use a current version of Chromium, Firefox ' +
      'or another browser that runs WebAssembly, with JavaScript on.';
  }

  self.bioslogoLoading = { whatToTry: whatToTry };

  function fail(cause) {
    var status = document.getElementById('status');
    if (!status) return;
    status.dataset.state = 'error';
    status.textContent = 'The engine could not be started: ' + cause + '. ' + whatToTry();
  }

  // The page's address tells at once: the folder's page from disk.
  document.addEventListener('DOMContentLoaded', function () {
    if (!notServed() || root.dataset.engine) return;
    root.dataset.engine = 'not-served';
    fail('this page was opened from a folder on disk (its address starts with file:), where ' +
      'browsers do not let it load its engine');
  });

  setTimeout(function () {
    var status = document.getElementById('status');
    // Ready, failed, or told already that the page must be served (unless a browser ran the
    // page's modules all the same, whose start then said otherwise).
    if (root.dataset.engine === 'not-served' && status && status.dataset.state === 'error') return;
    if (root.dataset.engine && root.dataset.engine !== 'not-served') return;
    root.dataset.engine = 'timeout';
    fail('it did not start within ' + TIMEOUT_MS / 1000 + ' seconds');
  }, TIMEOUT_MS);
})();
