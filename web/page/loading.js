// SPDX-License-Identifier: GPL-3.0-or-later
// The page's watch over its own start, a plain script that runs where the page's modules do
// not (a folder's page opened from disk): when the engine has not said that it is ready
// (data-engine on the root element) within ten seconds, the status turns to an error that
// says what to try. worker-calls.js uses the same words when the engine fails sooner.
(function () {
  'use strict';
  var TIMEOUT_MS = 10000;

  function whatToTry() {
    if (location.protocol === 'file:' && !document.getElementById('worker-source')) {
      return 'This page was opened from a folder on disk, where browsers do not let it load its ' +
        'engine. Open bioslogo.html (the page in one file, made beside it) instead, or serve the ' +
        'folder with a static web server.';
    }
    return 'Reload the page. If that does not help, use a current version of Chromium, Firefox ' +
      'or another browser that runs WebAssembly, with JavaScript on.';
  }

  self.bioslogoLoading = { whatToTry: whatToTry };

  setTimeout(function () {
    var root = document.documentElement;
    if (root.dataset.engine) return;
    root.dataset.engine = 'timeout';
    var status = document.getElementById('status');
    if (!status) return;
    status.dataset.state = 'error';
    status.textContent = 'The engine could not be started: it did not start within ' +
      TIMEOUT_MS / 1000 + ' seconds. ' + whatToTry();
  }, TIMEOUT_MS);
})();
