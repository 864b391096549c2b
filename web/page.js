// The page around the game: the canvas's size, the keys, full screen and the end.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const keysLine = document.getElementById('keys');

  function show(text, withRestart) {
    message.textContent = '';
    const line = document.createElement('div');
    line.textContent = text;
    message.appendChild(line);
    if (withRestart) {
      const again = document.createElement('button');
      again.type = 'button';
      again.textContent = 'Play again';
      again.onclick = function () { location.reload(); };
      message.appendChild(again);
      again.focus();
    }
    message.style.display = 'flex';
  }

  if (typeof WebAssembly !== 'object') {
    show('ZEVA needs a browser with WebAssembly.', false);
    return;
  }

  // The largest whole multiple of 640 x 480 that fits, or half size on a small screen.
  function fit() {
    const full = document.fullscreenElement === canvas;
    const room = full ? 0 : keysLine.offsetHeight + 16;
    const scale = Math.floor(Math.min(window.innerWidth / 640, (window.innerHeight - room) / 480));
    const size = scale >= 1 ? scale : 0.5;
    canvas.style.width = 640 * size + 'px';
    canvas.style.height = 480 * size + 'px';
  }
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

  let running = false;
  window.addEventListener('keydown', function (event) {
    if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (!running || event.ctrlKey || event.metaKey) return;
    if (Module.ccall('zeva_key_down', 'number', ['string', 'number'],
                     [event.key, event.altKey ? 1 : 0])) {
      event.preventDefault();
    }
    if (Module.zeva) Module.zeva.keyPressed();
  });

  window.addEventListener('pagehide', function () {
    if (!running) return;
    if (Module.zeva) Module.zeva.stopAudio();
    Module.ccall('zeva_page_closed', null, [], []);
  });

  // The URL's parameters are the game's options: ?scene=7, and ?clock=HH:MM:SS for tests.
  const args = [];
  new URLSearchParams(location.search).forEach(function (value, name) {
    args.push('--' + name, value);
  });

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: function (text) { console.log(text); },
    printErr: function (text) {
      console.error(text);
      show(text, false);
    },
    onGameOver: function (status) {
      running = false;
      if (status === 0) show('The battle is over.', true);
    },
    onAbort: function (what) { show('ZEVA stopped: ' + what, false); },
    onRuntimeInitialized: function () {
      running = true;
      canvas.focus();
    },
  };
  const script = document.createElement('script');
  script.src = 'zeva.js';
  document.body.appendChild(script);
})();
