// The page around the game: the start menu, the options from the URL, the canvas's size,
// the keyboard, recordings, full screen and the end. Touch controls and gamepads live in
// controls.js and press keys through ZevaPage.sendKey, as the keyboard does.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const view = document.getElementById('view');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');
  const actions = document.getElementById('actions');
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

  // The page's own texts in the browser's language, Brazilian Portuguese or English; the
  // game's texts on the canvas are its own.
  const portuguese = /^pt\b/i.test(navigator.language ?? '');
  const kEnglish = {
    badCode: `A room's code is six characters of ${kCodeAlphabet} (no 0, O, 1, I or L).`,
    hosting: (code) => `Room ${code}: the other player joins at `,
    joining: (code) => `Room ${code}: you fly soldier 2.`,
    watching: (code) => `Room ${code}: you watch.`,
    publicRoom: (code) => `Room ${code}, open to anyone.`,
    matched: (code) => `Room ${code}: you fly soldier 2 against a stranger.`,
    waitingForSomeone: 'Waiting for someone; the computer flies soldier 2.',
    strangerFlies: 'The stranger flies soldier 2.',
    guestFlies: 'The guest flies soldier 2.',
    computerFlies: 'The computer flies soldier 2 until the guest comes.',
    needsWasm: 'ZEVA needs a browser with WebAssembly.',
    battleOver: 'The battle is over.',
    recordingOver: 'The recording is over.',
    playAgain: 'Play again',
    save: 'Save the battle',
    toMenu: 'Back to the menu',
    tryAgain: 'Try again',
    stopped: 'ZEVA stopped: ',
    tooLarge: 'This recording is too large to open while a game runs: reload the page first.',
    unreadable: 'The recording cannot be read.',
    drop: 'Drop the recording to watch it',
  };
  const kPortuguese = {
    badCode: `O código de uma sala tem seis caracteres de ${kCodeAlphabet} (sem 0, O, 1, I ou L).`,
    hosting: (code) => `Sala ${code}: o outro jogador entra em `,
    joining: (code) => `Sala ${code}: você pilota o soldado 2.`,
    watching: (code) => `Sala ${code}: você assiste.`,
    publicRoom: (code) => `Sala ${code}, aberta a qualquer um.`,
    matched: (code) => `Sala ${code}: você pilota o soldado 2 contra um desconhecido.`,
    waitingForSomeone: 'Esperando alguém; o computador pilota o soldado 2.',
    strangerFlies: 'O desconhecido pilota o soldado 2.',
    guestFlies: 'O convidado pilota o soldado 2.',
    computerFlies: 'O computador pilota o soldado 2 até o convidado chegar.',
    needsWasm: 'O ZEVA precisa de um navegador com WebAssembly.',
    battleOver: 'A batalha terminou.',
    recordingOver: 'A gravação terminou.',
    playAgain: 'Jogar de novo',
    save: 'Salvar a batalha',
    toMenu: 'Voltar ao menu',
    tryAgain: 'Tentar de novo',
    stopped: 'O ZEVA parou: ',
    tooLarge: 'Esta gravação é grande demais para abrir durante um jogo: recarregue a página antes.',
    unreadable: 'A gravação não pode ser lida.',
    drop: 'Solte a gravação para assisti-la',
  };
  const kTexts = portuguese ? kPortuguese : kEnglish;
  // The page's own words in its HTML, by their data-t keys: text, accessible name, hint.
  const kPortugueseWords = {
    fire: 'Tiro', shield: 'escudo', goOn: 'seguir', leave: 'sair', muteYes: 'mudo, sim',
    no: 'não', sound: 'som', restart: 'reinício', history: 'história', name: 'nome',
    more: 'mais',
    keys: 'Enter: registrar, atirar · . , mover · Cima/Baixo subir · Esquerda/Direita girar · ' +
          'E escudo · Espaço: próxima surtida · Esc: sair',
    fullscreen: 'Tela cheia (F11)', save: 'Salvar a batalha', open: 'Assistir a uma gravação',
    mapping: 'Teclas e controles', game: 'Jogo', keyboard: 'Teclado', gamepad: 'Controle',
    mapMove: 'mover à direita, à esquerda', padMove: 'direcional direita, esquerda',
    mapClimb: 'subir, descer', upDown: 'Cima, Baixo', padClimb: 'direcional cima, baixo',
    mapTurn: 'girar o nariz', leftRight: 'Esquerda, Direita',
    padTurn: 'botões de ombro esquerdo, direito', mapFire: 'atirar, registrar; uma escolha na página',
    mapShield: 'escudo', mapDialog: 'diálogo de recomeço: sim, não',
    mapSpace: 'próxima surtida; helicóptero: fim do anúncio, soltar a bomba', space: 'Espaço',
    mapLeave: 'sair (num ataque de helicóptero: só durante o voo)', back: 'Back',
    mapSound: 'som desligado, ligado (num turno)', padSound: 'Y, gatilho esquerdo',
    mapRestart: 'recomeçar, história',
    twoPads: 'Com dois controles, o primeiro joga pelo soldado 1 e o segundo pelo soldado 2.',
    closeBar: 'Voltar ao jogo', two: 'Dois num teclado', cpu: 'Contra o computador',
    level1: 'nível 1', level2: 'nível 2', level3: 'nível 3',
    demo: 'Demonstração: o computador contra si mesmo',
    drop: 'ou solte uma gravação sobre a página', match: 'Jogar com alguém agora',
    host: 'Hospedar um jogo pela rede',
    join: 'Entrar', watch: 'Assistir', flying: 'Voo',
    noseLeft: 'Girar o nariz à esquerda (Left)', climb: 'Subir (Up)',
    noseRight: 'Girar o nariz à direita (Right)', moveLeft: 'Mover à esquerda (,)',
    descend: 'Descer (Down)', moveRight: 'Mover à direita (.)', actions: 'Ações',
    level: 'O nível do computador', roomCode: 'O código da sala', code: 'código',
    typing: 'Nome', fireLabel: 'Tiro Enter: atirar, registrar',
    shieldLabel: 'E escudo: levantar um escudo',
    spaceLabel: 'Espaço seguir: próxima surtida, bomba do helicóptero', leaveLabel: 'Esc sair',
    sLabel: 'S mudo, sim: som desligado; sim no diálogo de recomeço',
    nLabel: 'N não: não no diálogo de recomeço', aLabel: 'A som: som ligado',
    rLabel: 'R recomeçar: o diálogo de recomeço', xLabel: 'X história: a página da história',
    nameLabel: 'Aa nome: digitar um nome com o teclado do aparelho',
    moreLabel: '\u2630 mais: tela cheia, gravações, teclas',
  };
  document.documentElement.lang = portuguese ? 'pt-BR' : 'en';
  document.body.dataset.drop = kTexts.drop;
  if (portuguese) {
    for (const element of document.querySelectorAll('[data-t]')) {
      element.textContent = kPortugueseWords[element.dataset.t];
    }
    for (const element of document.querySelectorAll('[data-t-label]')) {
      element.setAttribute('aria-label', kPortugueseWords[element.dataset.tLabel]);
    }
    for (const element of document.querySelectorAll('[data-t-placeholder]')) {
      element.placeholder = kPortugueseWords[element.dataset.tPlaceholder];
    }
    document.querySelector('meta[name="description"]').content =
        'ZEVA: um duelo de caças por turnos, para dois numa tela ou contra o computador. ' +
        'Joga sem rede, também num celular.';
  }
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
    message.textContent = text;
    actions.textContent = '';
    for (const [label, action] of buttons ?? []) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.onclick = action;
      actions.appendChild(button);
    }
    document.body.classList.remove('more');
    notice.hidden = false;
    const first = actions.querySelector('button');
    if (first) first.focus();
  }

  // The ways on from an ending or an error: the same game again, and the menu.
  const kAgain = 'zeva-again';
  const toMenu = () => { location.href = location.pathname; };
  const toMenuButton = () => [kTexts.toMenu, toMenu];
  const tryAgainButton = () => [kTexts.tryAgain, function () { location.reload(); }];

  if (typeof WebAssembly !== 'object') {
    show(kTexts.needsWasm);
    return;
  }

  // Phones and tablets get the on-screen controls (body.touch, set as the page opens),
  // and the bar's buttons behind "more".
  const more = document.getElementById('more');
  function showMore(shown) {
    document.body.classList.toggle('more', shown);
    more.setAttribute('aria-expanded', String(shown));
    if (shown) document.getElementById('fullscreen').focus();
    else canvas.focus();
  }
  more.addEventListener('click', function () { showMore(true); });
  document.getElementById('close-bar').addEventListener('click', function () { showMore(false); });

  // The largest size that fits the room beside the controls: a whole multiple of
  // 640 x 480 where one fits, else the largest that fits, centred.
  function fit() {
    // Fractions too: a room 3/4 of the width high fits the picture to the full width.
    const {width, height} = view.getBoundingClientRect();
    let scale = Math.min(width / 640, height / 480);
    if (scale >= 1) scale = Math.floor(scale);
    const shownWidth = Math.floor(640 * scale);
    const shownHeight = Math.floor(480 * scale);
    canvas.style.width = shownWidth + 'px';
    canvas.style.height = shownHeight + 'px';
    canvas.style.left = Math.floor((width - shownWidth) / 2) + 'px';
    canvas.style.top = Math.floor((height - shownHeight) / 2) + 'px';
    canvas.style.visibility = 'visible';
  }
  new ResizeObserver(fit).observe(view);
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  // The whole page goes full screen, so that the touch controls stay.
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
    if (document.body.classList.contains('more')) showMore(false);
    canvas.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  let started = false;
  let running = false;
  let recording = false;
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
    // The name field hands on what is typed into it itself (controls.js); the panel of
    // "more" keeps its keys.
    if (event.target.id === 'typing' || document.body.classList.contains('more')) return;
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
  // its file's name) if given. `again` is what "Play again" starts: the menu's choice, or
  // the same URL.
  function start(args, replay, again) {
    started = true;
    menu.hidden = true;
    const online = args.some((arg) => /^--(host|match|join|watch)=/.test(arg));
    const playAgain = function () {
      if (again) sessionStorage.setItem(kAgain, JSON.stringify(again));
      location.reload();
    };
    // A game that stops on an error: the network's may go better at a second try.
    const wayOn = () => (online ? [tryAgainButton(), toMenuButton()] : [toMenuButton()]);
    window.Module = {
      canvas: canvas,
      // The game reads this array when it starts, after onRuntimeInitialized.
      arguments: args,
      print: function (text) { console.log(text); },
      printErr: function (text) {
        console.error(text);
        show(text, wayOn());
      },
      onGameOver: function (status) {
        running = false;
        if (status !== 0) return;
        const buttons = [];
        if (replay === undefined && !online) buttons.push([kTexts.playAgain, playAgain]);
        if (recording) buttons.push([kTexts.save, function () { saveRecording(); }]);
        buttons.push(toMenuButton());
        // ?record saves the battle at its end, as --record leaves its file.
        if (saveAtEnd !== null && replay === undefined) saveRecording(saveAtEnd);
        show(replay === undefined ? kTexts.battleOver : kTexts.recordingOver, buttons);
      },
      onAbort: function (what) { show(kTexts.stopped + what, wayOn()); },
      onRoom: function (code, role) {
        room = {code, role};
        if (role === 'host') {
          showRoom(kTexts.hosting(code), joinLink(code));
        } else {
          // A public room shows strangers nothing but its code.
          const kRoomTexts = {join: kTexts.joining, watch: kTexts.watching,
                              public: kTexts.publicRoom, matched: kTexts.matched};
          showRoom(kRoomTexts[role](code));
          // The computer flies soldier 2 from the start, until a stranger comes.
          if (role === 'public') showNotice(kTexts.waitingForSomeone);
        }
      },
      onNotice: function (text) { showNotice(sentence(text)); },
      // A guest's coming and leaving and the relay's going come with notices of their
      // own; who flies soldier 2 while nobody has come, and once the guest has his seat,
      // is said here.
      onSeat: function (guestState) {
        const kAwaited = 0;
        const kFlying = 2;
        const isPublic = room?.role === 'public';
        if (guestState === kAwaited) {
          showNotice(isPublic ? kTexts.waitingForSomeone : kTexts.computerFlies);
        } else if (guestState === kFlying) {
          showNotice(isPublic ? kTexts.strangerFlies : kTexts.guestFlies);
        }
      },
      onRuntimeInitialized: function () {
        if (replay !== undefined) {
          const path = replayPath(replay.name);
          Module.FS.writeFile(path, replay.text);
          args.push('--replay', path);
        } else {
          args.push('--record', kRecordFile);
          recording = true;
          saveButton.classList.remove('later');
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
      show(kTexts.tooLarge, [toMenuButton()]);
      return;
    }
    location.href = location.pathname;
  }

  function watchFile(file) {
    if (!file) return;
    file.text().then(function (text) { watch(text, file.name); },
                     function () { show(kTexts.unreadable, [toMenuButton()]); });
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
    if (mode === 'host' || mode === 'match') return [`--${mode}=${relayUrl()}`];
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
    } else if (['host', 'match', 'join', 'watch'].includes(mode)) {
      const online = playOnline(mode, roomCode.value);
      if (online === null) {
        codeError.textContent = kTexts.badCode;
        roomCode.focus();
        return;
      }
      start(online);
    } else if (mode) {
      start(kModes[mode](), undefined, {mode, level: level.value});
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

  // The network's choices only where a relay serves the page (its answers name it; a
  // small file of the site's asks) and while the browser is online.
  let relayServes = false;
  const showNetwork = () => { network.hidden = !(relayServes && navigator.onLine); };
  function offerNetwork() {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
    window.addEventListener('online', showNetwork);
    window.addEventListener('offline', showNetwork);
    fetch('manifest.webmanifest', {cache: 'no-store'})
        .then(function (response) {
          relayServes = response.headers.get('server') === kServerName;
          showNetwork();
        }, function () {});
  }

  // The URL's parameters are the game's options (?cpu=2, ?cpu=1&cpu=2, ?mute, ?scene=7,
  // ?clock=HH:MM:SS for tests); ?replay=URL replays a recording from this site, and
  // ?record or ?record=NAME downloads the battle when it ends. The page itself names the
  // files the game records into and replays from.
  const args = [];
  let replayUrl = null;
  let saveAtEnd = null;
  // ?host, ?match, ?join=CODE and ?watch=CODE play at the relay that serves the page.
  let badCode = false;
  new URLSearchParams(location.search).forEach(function (value, name) {
    if (name === 'replay') {
      replayUrl = value;
    } else if (['host', 'match', 'join', 'watch'].includes(name)) {
      const online = playOnline(name, value);
      if (online === null) {
        badCode = true;
      } else {
        args.push(...online);
        // The room's line has its place before the picture is fitted.
        netStatus.hidden = false;
      }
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
      show(`zeva: --replay: '${address}' is not on this site`, [toMenuButton()]);
      return;
    }
    fetch(url)
        .then(function (response) {
          if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
          return response.text();
        })
        .then(function (text) { start(args, {text, name: decodeURIComponent(url.pathname)}); },
              function (error) {
                show(`zeva: --replay: cannot fetch '${address}': ${error.message}`,
                     [tryAgainButton(), toMenuButton()]);
              });
  }

  const pending = sessionStorage.getItem(kPendingReplay);
  const again = JSON.parse(sessionStorage.getItem(kAgain) ?? 'null');
  sessionStorage.removeItem(kAgain);
  if (badCode) {
    show(kTexts.badCode, [toMenuButton()]);
  } else if (pending !== null) {
    sessionStorage.removeItem(kPendingReplay);
    start(args, JSON.parse(pending));
  } else if (replayUrl !== null) {
    fetchAndReplay(replayUrl);
  } else if (location.search.length > 1) {
    start(args);
  } else if (again !== null && again.mode in kModes) {
    level.value = again.level;
    start(kModes[again.mode](), undefined, again);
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
    // A network game's room: {code, role} with role 'host', 'join' or 'watch', or for a
    // match 'public' (its own room, open to anyone) or 'matched' (a stranger's, joined).
    room: function () { return room; },
    recordingText: recordingText,
    canvas: canvas,
  };
})();
