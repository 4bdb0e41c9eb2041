// SPDX-License-Identifier: GPL-3.0-or-later
// The page: the current BIOS image and picture (state.js), the controls, the boot screen and
// the image's facts (facts.js). The engine runs in a worker (worker-calls.js, worker.js); the
// actions run one after another, and #status tells each one's outcome (status.js). A button
// that cannot work is off, with the reason beside it (buttons.js). The files come from the
// inputs or are dropped onto the page (choose.js); the buttons' actions are in actions.js.
import { clear, getLogo, getLogoData, insert, save } from './actions.js';
import { updateButtons } from './buttons.js';
import { listenForFiles, recheckRoom } from './choose.js';
import { drawFrame } from './facts.js';
import { el, state } from './state.js';
import { act } from './status.js';
import { engine, engineFailed } from './worker-calls.js';

listenForFiles();
el.gray.addEventListener('change', recheckRoom);
el.placement.addEventListener('change', recheckRoom);
el.insert.addEventListener('click', insert);
el.insertAnyway.addEventListener('change', updateButtons);
el.clear.addEventListener('click', clear);
el.save.addEventListener('click', save);
el.get.addEventListener('click', getLogo);
el.getRaw.addEventListener('click', getLogoData);

drawFrame(null);
updateButtons();
act('Loading the engine…', async () => {
  const answer = await engine('hello');
  if (state.engineFailed) return ['error', el.status.textContent];
  if (!answer.ok) {
    engineFailed(answer.message);
    return ['error', el.status.textContent];
  }
  state.engineReady = true;
  state.notKnownWarning = answer.notKnownWarning;
  document.documentElement.dataset.engine = 'ready';
  // The placement list as the engine has it: its groups, each placement once, in its words;
  // the first (the logo alone, centred) is chosen.
  for (const group of answer.placements) {
    const optgroup = document.createElement('optgroup');
    optgroup.label = group.title;
    for (const p of group.placements) optgroup.append(new Option(p.words, p.code));
    el.placement.append(optgroup);
  }
  return ['ready', 'Ready. Choose a BIOS image to begin.'];
});
