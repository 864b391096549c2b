// More hands on the game's keys: the touch controls, the name field that the device's own
// keyboard types into, and gamepads. Each ends as a DOM key name handed to
// ZevaPage.sendKey, the way a keydown reaches the game.
(function () {
  'use strict';
  const page = window.ZevaPage;
  if (!page) return;

  // A held key repeats as a keyboard's does: once at once, then after a pause, steadily.
  const kRepeatDelayMs = 500;
  const kRepeatIntervalMs = 50;

  // The key-script names on the controls as the DOM's key names.
  const kDomNames = {
    enter: 'Enter', esc: 'Escape', space: ' ', up: 'ArrowUp', down: 'ArrowDown',
    left: 'ArrowLeft', right: 'ArrowRight',
  };
  const domName = (name) => kDomNames[name] ?? name;

  const typing = document.getElementById('typing');
  // A name ends with Enter: the field lets the focus go, so that the device's keyboard
  // closes and the game has the keys again.
  function nameEnds() {
    if (document.activeElement === typing) page.canvas.focus();
  }

  // Presses `key` now and again while held; returns the release.
  function hold(key, repeats) {
    page.sendKey(key);
    if (key === 'Enter') nameEnds();
    if (!repeats) return function () {};
    let timer = setTimeout(function again() {
      page.sendKey(key);
      timer = setTimeout(again, kRepeatIntervalMs);
    }, kRepeatDelayMs);
    return function () { clearTimeout(timer); };
  }

  // The touch controls. A press takes no focus, so that the name field keeps the device's
  // keyboard open while Enter is tapped.
  for (const button of document.querySelectorAll('.pad [data-key]')) {
    const key = domName(button.dataset.key);
    const repeats = button.hasAttribute('data-repeat');
    let release = null;
    let pressedByPointer = false;
    const end = function () {
      if (release) release();
      release = null;
      button.classList.remove('held');
    };
    button.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      if (release) return;
      pressedByPointer = true;
      button.setPointerCapture?.(event.pointerId);
      button.classList.add('held');
      release = hold(key, repeats);
    });
    button.addEventListener('pointerup', end);
    button.addEventListener('pointercancel', end);
    button.addEventListener('lostpointercapture', end);
    button.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    // Pressed another way (a screen reader, a switch): one key.
    button.addEventListener('click', function () {
      if (!pressedByPointer) page.sendKey(key);
      pressedByPointer = false;
    });
  }

  // Names through the device's keyboard: what is typed into the field goes to the game,
  // and the field stays empty.
  document.getElementById('type-name').addEventListener('click', function () { typing.focus(); });
  // Named keys (Enter, Backspace, the arrows) go on as keys; characters arrive as input.
  typing.addEventListener('keydown', function (event) {
    if (event.key.length > 1 && !event.ctrlKey && !event.metaKey &&
        page.sendKey(event.key, event.altKey)) {
      event.preventDefault();
      if (event.key === 'Enter') nameEnds();
    }
  });
  typing.addEventListener('beforeinput', function (event) {
    if (!event.cancelable) return;  // a composition: its text arrives on input
    if (event.inputType === 'insertText' && event.data) {
      event.preventDefault();
      for (const character of event.data) page.sendKey(character);
    } else if (event.inputType === 'insertLineBreak') {
      event.preventDefault();
      page.sendKey('Enter');
      nameEnds();
    } else if (event.inputType.startsWith('delete')) {
      event.preventDefault();
      page.sendKey('Backspace');
    }
  });
  typing.addEventListener('input', function () {
    if (typing.value === '') return;
    for (const character of typing.value) page.sendKey(character);
    typing.value = '';
  });

  // Gamepads in the standard layout: button index, key, and whether holding repeats.
  const kPadButtons = [
    [0, 'Enter', false],        // A fires
    [1, 'n', false],            // B: no, in the restart dialog
    [2, 'e', false],            // X raises the shield
    [3, 's', false],            // Y: yes, in the restart dialog
    [4, 'ArrowLeft', true],     // the left shoulder turns the nose
    [5, 'ArrowRight', true],    // the right shoulder
    [6, 'a', false],            // the left trigger brings back the sound that Y silenced
    [8, 'Escape', false],       // Back
    [9, ' ', false],            // Start
    [12, 'ArrowUp', true],      // the D-pad climbs, descends and moves
    [13, 'ArrowDown', true],
    [14, ',', true],
    [15, '.', true],
  ];
  // Per pad (by its index): per button held, when it next repeats.
  const held = new Map();
  let polling = false;

  // At the start menu the D-pad moves between the choices and A takes one.
  const menu = document.getElementById('menu');
  function menuPress(key) {
    const choice = document.activeElement;
    if (!menu.contains(choice)) return;
    if (key === 'Enter') {
      choice.click();
    } else if (key === 'ArrowUp' || key === 'ArrowDown') {
      choice.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true}));
    }
  }

  // Over an ending, an error or the bar's panel, the D-pad moves between its buttons, and
  // A or Start presses one ("Play again").
  const notice = document.getElementById('notice');
  const bar = document.getElementById('bar');
  function shownPanel() {
    if (!notice.hidden) return notice;
    if (document.body.classList.contains('more')) return bar;
    return null;
  }
  function panelPress(panel, key) {
    const buttons = Array.from(panel.querySelectorAll('button, summary'))
                        .filter((button) => button.offsetParent !== null);
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement);
    if (key === 'Enter' || key === ' ') {
      (at < 0 ? buttons[0] : buttons[at]).click();
      return;
    }
    const step = {ArrowDown: 1, '.': 1, ArrowUp: -1, ',': -1}[key];
    if (step) buttons[(Math.max(at, 0) + step + buttons.length) % buttons.length].focus();
  }

  // With two pads, each plays its own soldier: the first soldier 1, the second soldier 2.
  // Esc leaves from any pad.
  function padPress(key, soldier) {
    if (!menu.hidden) {
      menuPress(key);
      return;
    }
    const panel = shownPanel();
    if (panel) {
      panelPress(panel, key);
      return;
    }
    if (soldier !== 0 && key !== 'Escape') {
      const owner = page.keysSoldier();
      if (owner !== 0 && owner !== soldier) return;
    }
    page.sendKey(key);
  }

  function poll(now) {
    const pads = Array.from(navigator.getGamepads?.() ?? []).filter((pad) => pad && pad.connected);
    pads.forEach(function (pad, rank) {
      const soldier = pads.length > 1 && rank < 2 ? rank + 1 : 0;
      if (!held.has(pad.index)) held.set(pad.index, new Map());
      const buttons = held.get(pad.index);
      for (const [index, key, repeats] of kPadButtons) {
        const pressed = pad.buttons[index]?.pressed ?? false;
        if (!pressed) {
          buttons.delete(index);
        } else if (!buttons.has(index)) {
          buttons.set(index, now + kRepeatDelayMs);
          padPress(key, soldier);
        } else if (repeats && now >= buttons.get(index)) {
          buttons.set(index, buttons.get(index) + kRepeatIntervalMs);
          padPress(key, soldier);
        }
      }
    });
    polling = pads.length > 0;
    if (polling) requestAnimationFrame(poll);
  }
  function startPolling() {
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  }
  window.addEventListener('gamepadconnected', startPolling);
  window.addEventListener('gamepaddisconnected', function (event) {
    if (event.gamepad) held.delete(event.gamepad.index);
  });
  startPolling();
})();
