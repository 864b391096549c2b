// The page around the game: the start menu, the options from the URL, the canvas's size,
// the keyboard, recordings, full screen and the end. Touch controls and gamepads live in
// controls.js and press keys through ZevaPage.sendKey, as the keyboard does.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const view = document.getElementById('view');
  const message = document.getElementById('message');
  const menu = document.getElementById('menu');
  const level = document.getElementById('level');
  const saveButton = document.getElementById('save');
  const recordingFile = document.getElementById('recording-file');
  const network = document.getElementById('network');
  const roomCode = document.getElementById('room-code');
  const codeError = document.getElementById('code-error');
  const netStatus = document.getElementById('net-status');

  // Where the game keeps the battle it records. A replayed one keeps its own file's name,
  // so that the game's messages about it name that file.
  const kRecordFile = '/battle.rec';
  const kReplayName = 'replay.rec';
  const replayPath = (name) => {
    const base = String(name ?? '').split('/').pop();
    return '/' + (base === '' || base === '.' || base === '..' ? kReplayName : base);
  };
  // A recording chosen while a game runs waits here for the reload that replays it.
  const kPendingReplay = 'zeva-pending-replay';
  // The menu's modes as the game's options.
  const kModes = {
    two: () => [],
    cpu: () => ['--cpu', '2', '--cpu-level', level.value],
    demo: () => ['--cpu', '1', '--cpu', '2'],
  };

  // Network play, at the relay that serves the page: a room's code, and what the line
  // beside the game says.
  const kCodeAlphabet = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
  const kCodeLength = 6;
  const kServerName = 'zeva-server';
  const kTexts = {
    badCode: `A room's code is six characters of ${kCodeAlphabet} (no 0, O, 1, I or L).`,
    hosting: (code) => `Room ${code}: the other player joins at `,
    joining: (code) => `Room ${code}: you fly soldier 2.`,
    watching: (code) => `Room ${code}: you watch.`,
    guestFlies: 'The guest flies soldier 2.',
    computerFlies: 'The computer flies soldier 2 until the guest comes.',
  };
  const isRoomCode = (text) =>
    text.length === kCodeLength && Array.from(text).every((c) => kCodeAlphabet.includes(c));
  const relayUrl = (code) =>
    `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}${code ? '/' + code : ''}`;
  const joinLink = (code) => `${location.origin}${location.pathname}?join=${code}`;

  // The line beside the game: the room, then the latest notice.
  const roomPart = document.createElement('span');
  const noticePart = document.createElement('span');
  netStatus.append(roomPart, ' ', noticePart);
  function showRoom(text, link) {
    roomPart.textContent = text;
    if (link) {
      const anchor = document.createElement('a');
      anchor.href = link;
      anchor.textContent = link;
      roomPart.append(anchor, '.');
    }
    netStatus.hidden = false;
  }
  function showNotice(text) {
    noticePart.textContent = text;
    netStatus.hidden = false;
  }
  // The game's own notices ("the guest has joined") as a sentence.
  const sentence = (text) => text.charAt(0).toUpperCase() + text.slice(1) + '.';

  // A line over the page, with buttons under it: [label, action] pairs.
  function show(text, buttons) {
    message.textContent = '';
    const line = document.createElement('div');
    line.textContent = text;
    message.appendChild(line);
    for (const [label, action] of buttons ?? []) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.onclick = action;
      message.appendChild(button);
    }
    message.style.display = 'flex';
    const first = message.querySelector('button');
    if (first) first.focus();
  }

  if (typeof WebAssembly !== 'object') {
    show('ZEVA needs a browser with WebAssembly.');
    return;
  }

  // Phones and tablets get the on-screen controls.
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  document.body.classList.toggle('touch', touch);

  // The largest size that fits the room beside the controls: a whole multiple of
  // 640 x 480 where one fits, else the largest that fits, centred.
  function fit() {
    const full = document.fullscreenElement === canvas;
    const width = full ? window.innerWidth : view.clientWidth;
    const height = full ? window.innerHeight : view.clientHeight;
    let scale = Math.min(width / 640, height / 480);
    if (scale >= 1) scale = Math.floor(scale);
    const shownWidth = Math.floor(640 * scale);
    const shownHeight = Math.floor(480 * scale);
    canvas.style.width = shownWidth + 'px';
    canvas.style.height = shownHeight + 'px';
    canvas.style.left = Math.floor((width - shownWidth) / 2) + 'px';
    canvas.style.top = Math.floor((height - shownHeight) / 2) + 'px';
  }
  new ResizeObserver(fit).observe(view);
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (canvas.requestFullscreen) {
      canvas.requestFullscreen().catch(function () {});
    }
    canvas.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  let started = false;
  let running = false;
  let room = null;
  let keysSent = 0;

  // A DOM key name ("Enter", "ArrowUp", "a") into the game, as a keydown gives it.
  // Returns true when the game takes the key.
  function sendKey(name, alt) {
    if (!running) return false;
    // Straight to the game's exports: ccall would hand back a promise while it sleeps.
    Module.stringToUTF8(name, Module._zeva_key_name_buffer(), Module._zeva_key_name_bytes());
    const taken = Module._zeva_key_down(alt ? 1 : 0) === 1;
    ++keysSent;
    if (Module.zeva) Module.zeva.keyPressed();
    return taken;
  }

  window.addEventListener('keydown', function (event) {
    if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    // The name field hands on what is typed into it itself (controls.js).
    if (event.target.id === 'typing') return;
    if (!running || event.ctrlKey || event.metaKey) return;
    if (sendKey(event.key, event.altKey)) event.preventDefault();
  });

  window.addEventListener('pagehide', function () {
    if (!running) return;
    if (Module.zeva) Module.zeva.stopAudio();
    Module._zeva_page_closed();
  });

  function recordingText() {
    if (!started) return null;
    try {
      return Module.FS.readFile(kRecordFile, {encoding: 'utf8'});
    } catch {
      return null;
    }
  }

  // Downloads the battle so far as `name`, by default one from the time.
  function saveRecording(name) {
    const text = recordingText();
    if (text === null) return;
    const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    link.download = typeof name === 'string' && name !== '' ? name : `zeva-${stamp}.rec`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
    if (running) canvas.focus();
  }
  saveButton.addEventListener('click', function () { saveRecording(); });

  // Starts the game with these options, replaying `replay` ({text, name}, a recording and
  // its file's name) if given.
  function start(args, replay) {
    started = true;
    menu.hidden = true;
    window.Module = {
      canvas: canvas,
      // The game reads this array when it starts, after onRuntimeInitialized.
      arguments: args,
      print: function (text) { console.log(text); },
      printErr: function (text) {
        console.error(text);
        show(text);
      },
      onGameOver: function (status) {
        running = false;
        if (status !== 0) return;
        const buttons = [['Play again', function () { location.reload(); }]];
        if (!saveButton.hidden) buttons.push(['Save the battle', function () { saveRecording(); }]);
        // ?record saves the battle at its end, as --record leaves its file.
        if (saveAtEnd !== null && replay === undefined) saveRecording(saveAtEnd);
        show(replay === undefined ? 'The battle is over.' : 'The recording is over.', buttons);
      },
      onAbort: function (what) { show('ZEVA stopped: ' + what); },
      onRoom: function (code, role) {
        room = {code, role};
        if (role === 'host') {
          showRoom(kTexts.hosting(code), joinLink(code));
        } else {
          showRoom(role === 'join' ? kTexts.joining(code) : kTexts.watching(code));
        }
      },
      onNotice: function (text) { showNotice(sentence(text)); },
      onSeat: function (guestFlies) {
        showNotice(guestFlies ? kTexts.guestFlies : kTexts.computerFlies);
      },
      onRuntimeInitialized: function () {
        if (replay !== undefined) {
          const path = replayPath(replay.name);
          Module.FS.writeFile(path, replay.text);
          args.push('--replay', path);
        } else {
          args.push('--record', kRecordFile);
          saveButton.hidden = false;
        }
        running = true;
        canvas.focus();
      },
    };
    const script = document.createElement('script');
    script.src = 'zeva.js';
    document.body.appendChild(script);
  }

  // A recording to watch: at once before a game has started, else after a reload.
  function watch(text, name) {
    if (!started) {
      start([], {text, name});
      return;
    }
    try {
      sessionStorage.setItem(kPendingReplay, JSON.stringify({text, name}));
    } catch {
      show('This recording is too large to open while a game runs: reload the page first.');
      return;
    }
    location.href = location.pathname;
  }

  function watchFile(file) {
    if (!file) return;
    file.text().then(function (text) { watch(text, file.name); },
                     function () { show('The recording cannot be read.'); });
  }
  recordingFile.addEventListener('change', function () {
    watchFile(recordingFile.files[0]);
    recordingFile.value = '';
  });
  document.getElementById('open').addEventListener('click', function () { recordingFile.click(); });

  // A recording dropped anywhere on the page.
  let dragDepth = 0;
  const dragsFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  document.addEventListener('dragenter', function (event) {
    if (!dragsFiles(event)) return;
    ++dragDepth;
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function () {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('dragover', function (event) {
    if (dragsFiles(event)) event.preventDefault();
  });
  document.addEventListener('drop', function (event) {
    if (!dragsFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    watchFile(event.dataTransfer.files[0]);
  });

  // The network's choices as the game's options; a code that is not one is refused here.
  function playOnline(mode, code) {
    if (mode === 'host') return ['--host=' + relayUrl()];
    const typed = String(code ?? '').trim().toUpperCase();
    if (!isRoomCode(typed)) return null;
    return [`--${mode}=${relayUrl(typed)}`];
  }

  // The menu: the first choice has the focus; Up and Down move between those shown.
  const menuChoices = () => Array.from(menu.querySelectorAll('button, input'))
                                .filter((choice) => choice.offsetParent !== null);
  menu.addEventListener('click', function (event) {
    const mode = event.target.closest('[data-mode]')?.dataset.mode;
    if (mode === 'replay') {
      recordingFile.click();
    } else if (mode === 'host' || mode === 'join' || mode === 'watch') {
      const online = playOnline(mode, roomCode.value);
      if (online === null) {
        codeError.textContent = kTexts.badCode;
        roomCode.focus();
        return;
      }
      start(online);
    } else if (mode) {
      start(kModes[mode]());
    }
  });
  menu.addEventListener('keydown', function (event) {
    if (event.target === roomCode && event.key === 'Enter') {
      event.preventDefault();
      menu.querySelector('[data-mode="join"]').click();
      return;
    }
    const choices = menuChoices();
    const at = choices.indexOf(event.target);
    if (at < 0 || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    event.preventDefault();
    const step = event.key === 'ArrowDown' ? 1 : choices.length - 1;
    choices[(at + step) % choices.length].focus();
  });
  roomCode.addEventListener('input', function () { codeError.textContent = ''; });

  // The network's choices only where a relay serves the page: its answers name it. A
  // small file of the site's asks.
  function offerNetwork() {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
    fetch('manifest.webmanifest', {cache: 'no-store'})
        .then(function (response) {
          if (response.headers.get('server') === kServerName) network.hidden = false;
        }, function () {});
  }

  // The URL's parameters are the game's options (?cpu=2, ?cpu=1&cpu=2, ?mute, ?scene=7,
  // ?clock=HH:MM:SS for tests); ?replay=URL replays a recording from this site, and
  // ?record or ?record=NAME downloads the battle when it ends. The page itself names the
  // files the game records into and replays from.
  const args = [];
  let replayUrl = null;
  let saveAtEnd = null;
  // ?host, ?join=CODE and ?watch=CODE play at the relay that serves the page.
  let badCode = false;
  new URLSearchParams(location.search).forEach(function (value, name) {
    if (name === 'replay') {
      replayUrl = value;
    } else if (name === 'host' || name === 'join' || name === 'watch') {
      const online = playOnline(name, value);
      if (online === null) badCode = true;
      else args.push(...online);
    } else if (name === 'record') {
      saveAtEnd = value;
    } else {
      // A parameter without a value is an option without one (?mute).
      args.push(value === '' ? '--' + name : `--${name}=${value}`);
    }
  });

  function fetchAndReplay(address) {
    const url = new URL(address, location.href);
    if (url.origin !== location.origin) {
      show(`zeva: --replay: '${address}' is not on this site`);
      return;
    }
    fetch(url)
        .then(function (response) {
          if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
          return response.text();
        })
        .then(function (text) { start(args, {text, name: decodeURIComponent(url.pathname)}); },
              function (error) { show(`zeva: --replay: cannot fetch '${address}': ${error.message}`); });
  }

  const pending = sessionStorage.getItem(kPendingReplay);
  if (badCode) {
    show(kTexts.badCode);
  } else if (pending !== null) {
    sessionStorage.removeItem(kPendingReplay);
    start(args, JSON.parse(pending));
  } else if (replayUrl !== null) {
    fetchAndReplay(replayUrl);
  } else if (location.search.length > 1) {
    start(args);
  } else {
    menu.hidden = false;
    menuChoices()[0].focus();
    offerNetwork();
  }

  // Offline after the first visit, and installable.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch(function (error) {
      console.warn('ZEVA: no offline copy: ' + error.message);
    });
  }

  window.ZevaPage = {
    sendKey: sendKey,
    // Whose keys the game reads just now: 1 or 2, or 0 for either soldier's.
    keysSoldier: function () {
      return running ? Module._zeva_keys_soldier() : 0;
    },
    keysSent: function () { return keysSent; },
    // A network game's room: {code, role} with role 'host', 'join' or 'watch'.
    room: function () { return room; },
    recordingText: recordingText,
    canvas: canvas,
  };
})();
