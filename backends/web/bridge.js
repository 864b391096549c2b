// The page's side of the web back end: the canvas, the key waits and WebAudio. The
// page (web/page.js) and the browser tests read `Module.zeva`.
mergeInto(LibraryManager.library, {
  $ZEVA: {
    palette: null,
    image: null,
    imageWords: null,
    audio: null,
    gain: null,
    // When the last queued entry ends, on the audio context's clock.
    queueEnd: 0,
    silent: false,
    playing: [],
    wakeForKey: null,
    following: false,  // the page is a guest or a watcher
    wakeQueued: false,
    channel: null,
    resumeYield: null,
    // A running audio context renders silence at a steady cost: after a wait for a key
    // this long with nothing left to sound it is suspended, and resumed when the wait
    // ends, before the game can queue its next tone.
    audioRestMs: 3000,
    audioRestTimer: 0,
    audioResting: false,  // suspended by the page, or being resumed from that
    audioWaking: false,
    // Network play: each WebSocket to a relay's room under a number of the game's own.
    links: {},
    lastLink: 0,
    state: function() {
      if (!Module.zeva) {
        Module.zeva = {
          frames: 0,
          firstFrameMs: null,
          waitsForKey: 0,
          // How many keys the game has read, and when it last did (performance.now()).
          keysRead: 0,
          lastKeysReadMs: null,
          waitingForKey: false,
          // Called once when the game next starts to wait for a key.
          onWaitForKey: null,
          // Called once when the canvas next shows a new picture.
          onFrame: null,
          sounds: [],
          ended: null,
          keyPressed: function() {
            ZEVA.wakeAudio();
            if (ZEVA.audio && ZEVA.audio.state !== 'running') ZEVA.audio.resume();
            // Once, after the handler, so that keys sent together all arrive before the
            // game wakes, as when they were typed ahead; a second wake would find the
            // game in its next wait.
            if (ZEVA.wakeQueued) return;
            ZEVA.wakeQueued = true;
            queueMicrotask(function() {
              ZEVA.wakeQueued = false;
              if (ZEVA.wakeForKey) ZEVA.wakeForKey();
            });
          },
          stopAudio: function() { ZEVA.stopAll(); },
          // Network play: lines taken from the relay, and whether the game is asleep
          // until the next one (a guest's replay has caught up with the host).
          linesIn: 0,
          awaitingLine: false,
        };
      }
      return Module.zeva;
    },
    // The sound log for tests and measurements; a long battle keeps only its end.
    log: function(entry) {
      const sounds = ZEVA.state().sounds;
      if (sounds.length >= 20000) sounds.splice(0, 10000);
      sounds.push(entry);
    },
    openAudio: function() {
      if (ZEVA.audio || typeof AudioContext === 'undefined') return;
      ZEVA.audio = new AudioContext();
      ZEVA.gain = ZEVA.audio.createGain();
      // The window's square wave swings 3000 of 32768.
      ZEVA.gain.gain.value = 3000 / 32768;
      ZEVA.gain.connect(ZEVA.audio.destination);
    },
    restAudioLater: function() {
      clearTimeout(ZEVA.audioRestTimer);
      ZEVA.audioRestTimer = 0;
      const audio = ZEVA.audio;
      if (!audio || audio.state !== 'running' || ZEVA.audioResting) return;
      const soundingMs = Math.max(0, ZEVA.queueEnd - audio.currentTime) * 1000;
      ZEVA.audioRestTimer = setTimeout(function() {
        ZEVA.audioRestTimer = 0;
        if (audio.state !== 'running' || ZEVA.queueEnd > audio.currentTime) return;
        ZEVA.audioResting = true;
        audio.suspend();
      }, soundingMs + ZEVA.audioRestMs);
    },
    wakeAudio: function() {
      clearTimeout(ZEVA.audioRestTimer);
      ZEVA.audioRestTimer = 0;
      if (!ZEVA.audioResting || ZEVA.audioWaking) return;
      ZEVA.audioWaking = true;
      const awake = function() {
        ZEVA.audioResting = false;
        ZEVA.audioWaking = false;
      };
      ZEVA.audio.resume().then(awake, awake);
    },
    stopAll: function() {
      const now = ZEVA.audio ? ZEVA.audio.currentTime : 0;
      for (const oscillator of ZEVA.playing) oscillator.stop(now);
      ZEVA.playing = [];
      ZEVA.queueEnd = 0;
    },
  },

  zeva_bridge_now_ms__deps: ['$ZEVA'],
  zeva_bridge_now_ms: function() { return performance.now(); },

  zeva_bridge_open__deps: ['$ZEVA'],
  zeva_bridge_open: function() {
    ZEVA.state();
    ZEVA.openAudio();
  },

  zeva_bridge_set_palette__deps: ['$ZEVA'],
  zeva_bridge_set_palette: function(rgb, count) {
    // ImageData holds R, G, B, A bytes: little-endian words 0xAABBGGRR.
    ZEVA.palette = new Uint32Array(count);
    for (let i = 0; i < count; ++i) {
      const colour = HEAPU32[(rgb >> 2) + i];
      ZEVA.palette[i] = (0xFF000000 | ((colour & 0xFF) << 16) | (colour & 0xFF00) |
                         ((colour >> 16) & 0xFF)) >>> 0;
    }
  },

  zeva_bridge_present__deps: ['$ZEVA'],
  zeva_bridge_present: function(pixels, width, height) {
    const context = Module.canvas.getContext('2d');
    if (!ZEVA.image) {
      ZEVA.image = context.createImageData(width, height);
      ZEVA.imageWords = new Uint32Array(ZEVA.image.data.buffer);
    }
    const words = ZEVA.imageWords;
    const palette = ZEVA.palette;
    const count = width * height;
    for (let i = 0; i < count; ++i) words[i] = palette[HEAPU8[pixels + i] & 15];
    context.putImageData(ZEVA.image, 0, 0);
    const state = ZEVA.state();
    if (state.frames++ === 0) state.firstFrameMs = performance.now();
    if (state.onFrame) {
      const onFrame = state.onFrame;
      state.onFrame = null;
      onFrame();
    }
  },

  // An entry starts where the previous one ends, or a short lead after now when the
  // queue has run dry, as the window's queue plays them: the lead covers the game's
  // wake-up after a wait, which ends a little after the deadline, so that entries that
  // touch in the model touch here. `start` (the model's) is kept in the log.
  zeva_bridge_queue_sound__deps: ['$ZEVA'],
  zeva_bridge_queue_sound: function(start, frequency, units, secondsPerUnit) {
    const audio = ZEVA.audio;
    const entry = {start: start, frequency: frequency, units: units, at: null, until: null};
    ZEVA.log(entry);
    // A resting context takes the tone on its own clock, which stands still until it
    // runs again.
    if (!audio || (audio.state !== 'running' && !ZEVA.audioResting) || ZEVA.silent) return;
    ZEVA.wakeAudio();
    const leadSeconds = 0.03;
    const seconds = units * secondsPerUnit;
    const now = audio.currentTime;
    const begin = ZEVA.queueEnd > now ? ZEVA.queueEnd : now + leadSeconds;
    const end = begin + seconds;
    ZEVA.queueEnd = end;
    entry.at = begin;
    entry.until = end;
    // At half the sample rate and beyond a square wave only aliases: keep it silent.
    if (frequency <= 0 || frequency * 2 >= audio.sampleRate) return;
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    oscillator.connect(ZEVA.gain);
    oscillator.start(begin);
    oscillator.stop(end);
    ZEVA.playing.push(oscillator);
    oscillator.onended = function() {
      const index = ZEVA.playing.indexOf(oscillator);
      if (index >= 0) ZEVA.playing.splice(index, 1);
      oscillator.disconnect();
    };
  },

  zeva_bridge_set_silent__deps: ['$ZEVA'],
  zeva_bridge_set_silent: function(silent) { ZEVA.silent = !!silent; },

  zeva_bridge_stop_sound__deps: ['$ZEVA'],
  zeva_bridge_stop_sound: function() {
    ZEVA.log({stop: true, at: ZEVA.audio ? ZEVA.audio.currentTime : null});
    ZEVA.stopAll();
  },

  // A yield to the browser's event loop that setTimeout's 4 ms clamp does not slow.
  zeva_bridge_yield__deps: ['$ZEVA'],
  zeva_bridge_yield: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (!ZEVA.channel) {
        ZEVA.channel = new MessageChannel();
        ZEVA.channel.port1.onmessage = function() {
          const resume = ZEVA.resumeYield;
          ZEVA.resumeYield = null;
          if (resume) resume();
        };
      }
      ZEVA.resumeYield = wakeUp;
      ZEVA.channel.port2.postMessage(0);
    });
  },

  // Sleeps until a key arrives or the time is up.
  zeva_bridge_wait_for_key__deps: ['$ZEVA'],
  zeva_bridge_wait_for_key: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      const state = ZEVA.state();
      state.waitsForKey++;
      state.waitingForKey = true;
      // A guest's or a watcher's game sleeps here only until the stream's next line.
      state.awaitingLine = ZEVA.following;
      if (state.onWaitForKey) {
        const onWait = state.onWaitForKey;
        state.onWaitForKey = null;
        onWait();
      }
      let timer = 0;
      ZEVA.wakeForKey = function() {
        clearTimeout(timer);
        ZEVA.wakeForKey = null;
        state.waitingForKey = false;
        state.awaitingLine = false;
        ZEVA.wakeAudio();
        wakeUp();
      };
      timer = setTimeout(ZEVA.wakeForKey, milliseconds);
      ZEVA.restAudioLater();
    });
  },

  zeva_bridge_keys_read__deps: ['$ZEVA'],
  zeva_bridge_keys_read: function(count) {
    const state = ZEVA.state();
    state.keysRead += count;
    state.lastKeysReadMs = performance.now();
  },

  zeva_bridge_game_over__deps: ['$ZEVA'],
  zeva_bridge_game_over: function(status) {
    const state = ZEVA.state();
    state.ended = {status: status};
    if (Module.onGameOver) Module.onGameOver(status);
  },

  // A WebSocket to a relay's room that says `hello` once open. Messages carry whole lines.
  zeva_bridge_relay_open__deps: ['$ZEVA'],
  zeva_bridge_relay_open: function(url, hello) {
    const address = UTF8ToString(url);
    const first = UTF8ToString(hello) + '\n';
    const link = {lines: [], over: false, reason: '', opened: false, socket: null, wake: null};
    const id = ++ZEVA.lastLink;
    ZEVA.links[id] = link;
    // A line ends the game's wait for a key too: a stage above the page has it to take.
    const wake = function() {
      if (link.wake) link.wake();
      if (ZEVA.wakeForKey) ZEVA.wakeForKey();
    };
    const finish = function(why) {
      if (link.over) return;
      link.over = true;
      link.reason = why;
      wake();
    };
    try {
      link.socket = new WebSocket(address);
    } catch (error) {
      finish('cannot reach the relay at ' + address + ': ' + error.message);
      return id;
    }
    link.socket.onopen = function() {
      link.opened = true;
      link.socket.send(first);
    };
    link.socket.onmessage = function(event) {
      if (typeof event.data !== 'string') return;
      const text = event.data;
      let at = 0;
      while (at < text.length) {
        let end = text.indexOf('\n', at);
        if (end < 0) end = text.length;
        link.lines.push(text.slice(at, end));
        at = end + 1;
      }
      wake();
    };
    link.socket.onclose = function(event) {
      if (!link.opened) {
        finish('cannot reach the relay at ' + address);
      } else if (event.code === 1006) {
        finish('the connection to the relay was lost');
      } else {
        finish('the relay closed the connection: ' + (event.reason || 'no reason given'));
      }
    };
    return id;
  },

  zeva_bridge_relay_send__deps: ['$ZEVA'],
  zeva_bridge_relay_send: function(id, message) {
    const link = ZEVA.links[id];
    if (!link || link.over || !link.opened) return;
    link.socket.send(UTF8ToString(message));
  },

  zeva_bridge_relay_pending__deps: ['$ZEVA'],
  zeva_bridge_relay_pending: function(id) {
    const link = ZEVA.links[id];
    return link ? link.lines.length : 0;
  },

  zeva_bridge_relay_take__deps: ['$ZEVA', '$stringToNewUTF8'],
  zeva_bridge_relay_take: function(id) {
    const link = ZEVA.links[id];
    if (!link || link.lines.length === 0) return 0;
    ZEVA.state().linesIn++;
    return stringToNewUTF8(link.lines.shift());
  },

  // Sleeps until a line comes, the link ends or the time is up.
  zeva_bridge_relay_wait__deps: ['$ZEVA'],
  zeva_bridge_relay_wait: function(id, milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      const link = ZEVA.links[id];
      if (!link || link.lines.length > 0 || link.over) return wakeUp();
      const state = ZEVA.state();
      state.awaitingLine = true;
      let timer = 0;
      link.wake = function() {
        clearTimeout(timer);
        link.wake = null;
        state.awaitingLine = false;
        wakeUp();
      };
      timer = setTimeout(link.wake, milliseconds);
    });
  },

  zeva_bridge_relay_over__deps: ['$ZEVA'],
  zeva_bridge_relay_over: function(id) {
    const link = ZEVA.links[id];
    return !link || link.over;
  },

  zeva_bridge_relay_reason__deps: ['$ZEVA', '$stringToNewUTF8'],
  zeva_bridge_relay_reason: function(id) {
    const link = ZEVA.links[id];
    return stringToNewUTF8(link ? link.reason : 'closed');
  },

  // After every line sent: the browser sends them before the close.
  zeva_bridge_relay_close__deps: ['$ZEVA'],
  zeva_bridge_relay_close: function(id) {
    const link = ZEVA.links[id];
    if (!link) return;
    delete ZEVA.links[id];
    link.over = true;
    if (link.socket) link.socket.close(1000);
  },

  // A uniform 32-bit number from the browser's random source.
  zeva_bridge_random__deps: ['$ZEVA'],
  zeva_bridge_random: function() {
    return crypto.getRandomValues(new Uint32Array(1))[0];
  },

  // A guest's seat token for a room, kept by the browser; empty when none.
  zeva_bridge_seat_token__deps: ['$ZEVA', '$stringToNewUTF8'],
  zeva_bridge_seat_token: function(code) {
    let token = null;
    try {
      token = localStorage.getItem('zeva-seat-' + UTF8ToString(code));
    } catch (error) {
      // No storage here (a private window): the seat is not kept.
    }
    return stringToNewUTF8(token === null ? '' : token);
  },

  zeva_bridge_keep_seat_token__deps: ['$ZEVA'],
  zeva_bridge_keep_seat_token: function(code, token) {
    try {
      localStorage.setItem('zeva-seat-' + UTF8ToString(code), UTF8ToString(token));
    } catch (error) {
      // As above.
    }
  },

  // What the page shows beside the game: the room (a host's code, a guest's or a
  // watcher's), a notice, who flies soldier 2.
  zeva_bridge_room__deps: ['$ZEVA'],
  zeva_bridge_room: function(code, role) {
    ZEVA.following = UTF8ToString(role) !== 'host';
    if (Module.onRoom) Module.onRoom(UTF8ToString(code), UTF8ToString(role));
  },

  zeva_bridge_notice__deps: ['$ZEVA'],
  zeva_bridge_notice: function(text) {
    if (Module.onNotice) Module.onNotice(UTF8ToString(text));
  },

  zeva_bridge_seat__deps: ['$ZEVA'],
  // The host's guest: 0 awaited, 1 coming, 2 flying, 3 left, 4 the relay gone.
  zeva_bridge_seat: function(guestState) {
    if (Module.onSeat) Module.onSeat(guestState);
  },
});
