// The page around the program: the canvas that shows the PC's screen, the screen's text for
// screen readers, the keyboard, the on-screen keys and the mouse (or taps) given to the
// program, and the files it reads on drive C:. Each file starts a fresh run of the program, in
// a new instance of the WebAssembly module (FeuilloirModule, from feuilloir.js).
'use strict';
(function () {
  const canvas = document.getElementById('ecran');
  const context = canvas.getContext('2d');
  const image = context.createImageData(640, 400);
  const choice = document.getElementById('choix');
  const typeName = document.getElementById('saisie');
  const status = document.getElementById('etat');
  const screenText = document.getElementById('texte-ecran');
  const onScreenKeys = document.getElementById('touches');
  const phoneKeyboard = document.getElementById('frappe');
  const aspect = document.getElementById('proportions');
  const sampleButtons = [...document.querySelectorAll('button.exemple')];

  // The VGA blinks the cursor every 16 frames and blinking characters every 32, at 70 Hz.
  const cursorPhaseMs = 16000 / 70;
  const characterPhaseMs = 32000 / 70;

  const files = new Map();  // the files on C:, host name -> its bytes, as parts in their order
  let screen = null;        // the screen the program presented last
  let screenModule = null;  // the instance that presented it, which draws it
  let run = null;           // the run in progress or ended last
  let blinkHeld = false;    // tests hold the visible phase of both blinks
  let shownPhases = '';
  const compiled = WebAssembly.compileStreaming(fetch('feuilloir.wasm'));

  // A name the page's file system can hold as one file of C:'s root: any other (a separator
  // in it, "." or "..", empty, too long for a host name) is kept off C:, so that the program,
  // given it, refuses it by its own rules.
  function storable(name) {
    return name !== '' && name !== '.' && name !== '..' && !/[\/\\\0]/.test(name) &&
        new TextEncoder().encode(name).length <= 255;
  }
  // DOS names know no case: a file put on C: replaces any whose name differs only in case.
  function putOnC(name, parts) {
    const folded = name.toUpperCase();
    for (const other of files.keys()) if (other.toUpperCase() === folded) files.delete(other);
    files.set(name, parts);
  }

  // A file of an instance's file system made of the page's parts, without a copy: the program
  // never writes them. A file read in several parts is read across them.
  function putFile(module, path, parts) {
    module.FS.writeFile(path, parts.length === 1 ? parts[0] : new Uint8Array(0), {canOwn: true});
    if (parts.length === 1) return;
    const node = module.FS.lookupPath(path).node;
    const starts = [];
    let size = 0;
    for (const part of parts) {
      starts.push(size);
      size += part.length;
    }
    node.usedBytes = size;
    node.stream_ops = Object.assign({}, node.stream_ops, {
      read(stream, buffer, offset, length, position) {
        const end = Math.min(size, position + length);
        let done = 0;
        for (let k = 0; k < parts.length && position + done < end; ++k) {
          const from = position + done - starts[k];
          if (from >= parts[k].length) continue;
          const count = Math.min(parts[k].length - from, end - position - done);
          buffer.set(parts[k].subarray(from, from + count), offset + done);
          done += count;
        }
        return done;
      },
    });
  }

  // The samples served beside the page, on C: from the start.
  const sampleNames = sampleButtons.map((button) => button.dataset.fichier);
  let samplesOnC = false;
  const samplesArriving = Promise.all(sampleNames.map(async (name) => {
    try {
      const response = await fetch(name);
      if (response.ok) putOnC(name, [new Uint8Array(await response.arrayBuffer())]);
    } catch (error) {
      console.error(error);
    }
  })).then(() => { samplesOnC = true; });

  // The screen as pixels, drawn by the instance that presented it in the blink phases now.
  function draw() {
    if (screen === null || screenModule === null) return;
    const now = performance.now();
    const cursorShown = blinkHeld || Math.floor(now / cursorPhaseMs) % 2 === 0;
    const charactersShown = blinkHeld || Math.floor(now / characterPhaseMs) % 2 === 0;
    shownPhases = `${cursorShown}${charactersShown}`;
    const at = screenModule._feuilloir_picture(cursorShown ? 1 : 0, charactersShown ? 1 : 0);
    if (!at) return;
    image.data.set(screenModule.HEAPU8.subarray(at, at + image.data.length));
    context.putImageData(image, 0, 0);
  }

  // Redraws when a blink phase changes.
  function blink() {
    if (screen !== null && !blinkHeld) {
      const now = performance.now();
      const phases = `${Math.floor(now / cursorPhaseMs) % 2 === 0}${Math.floor(now / characterPhaseMs) % 2 === 0}`;
      if (phases !== shownPhases) draw();
    }
    requestAnimationFrame(blink);
  }
  requestAnimationFrame(blink);

  // The status line: what the page and the program are doing now.
  function tell() {
    let text;
    if (run === null) text = 'Chargement du programme…';
    else if (run.failed) text = run.failed;
    else if (run.ended) {
      text = run.exitCode === 0 ? 'Le programme est terminé.'
        : `Le programme s'est arrêté sur un refus (code de sortie ${run.exitCode}), expliqué à l'écran.`;
      text += ' Un exemple, un fichier ou « Saisir un nom » le relance.';
    } else if (!run.started) text = 'Chargement du programme…';
    else if (run.openFile) text = `Fichier affiché : ${run.openFile} (sur C:).`;
    else if (!run.name) {
      text = `Aucun fichier ouvert : le programme demande un nom. Tapez-le puis Entrée ` +
          `(sur C: : ${[...files.keys()].sort().join(', ') || 'aucun fichier'}), ou ouvrez un exemple ou un fichier.`;
    } else text = `Ouverture de ${run.name}…`;
    if (status.textContent !== text) status.textContent = text;
  }

  // The run keeps, for the page's figures, when its file was given and when its first screen was
  // drawn (from the page's start), and how long the last key took to show its screen.
  let keyAt = null;
  function present(thisRun, state) {
    screen = state;
    screenModule = thisRun.module;
    thisRun.openFile = state.openFile;
    draw();
    if (screenText.textContent !== state.text) screenText.textContent = state.text;
    tell();
    if (thisRun.firstFrameMs === null) {
      thisRun.firstFrameMs = performance.now();
      setTimeout(() => window.feuilloirReader.prepare());
    }
    if (keyAt !== null) thisRun.keyToScreenMs = performance.now() - keyAt;
    keyAt = null;
  }

  // The host's first touch of fresh memory, about 25 ms for the 66 MB image of a 20 MB text,
  // is paid while the text is still arriving rather than in the program's first writes: the
  // instance's heap is grown by about the image a text of that size makes and zeros written
  // over it, which leaves it as fresh memory is. The program takes about 3.5 bytes a byte of
  // prose; texts under a megabyte are left alone, and the room stays within 256 MB.
  // Memory an earlier run has touched is resident already: only the room past it is written.
  const imageBytesPerTextByte = 3.6;
  const roomAtMost = 256 << 20;
  function prepareRoom(thisRun, textBytes) {
    if (!(textBytes >= 1 << 20)) return;
    const bytes = Math.min(Math.ceil(textBytes * imageBytesPerTextByte), roomAtMost);
    const at = thisRun.module._feuilloir_room(bytes);
    if (!(at > 0)) return;
    if (at + bytes > thisRun.touched) thisRun.module.HEAPU8.fill(0, Math.max(at, thisRun.touched), at + bytes);
    thisRun.touched = Math.max(thisRun.touched, at + bytes);
  }

  // Each run's memory, made here with the bounds the program was linked with (32 MB, growing up
  // to 2 GB). A run replaced after its program started can never run again (its waits are never
  // woken), so the next run takes its memory, which the host has already touched: only the part
  // the earlier program could have written, below its heap's break, is cleared again, which is
  // much cheaper than the host's first touch of fresh memory. The screen it drew is left as
  // pixels on the canvas until the next one comes.
  const memoryPages = {initial: 32 * 16, maximum: 2048 * 16};  // pages of 64 KB
  function memoryFor(thisRun, earlier) {
    if (earlier !== null && earlier.started && earlier.memory !== null && earlier.module !== null) {
      const memory = earlier.memory;
      const written = earlier.module._feuilloir_room(0);
      earlier.memory = null;
      if (screenModule === earlier.module) {
        screen = null;
        screenModule = null;
      }
      thisRun.touched = Math.max(written, earlier.touched);
      thisRun.clearBelow = written;
      return memory;
    }
    return new WebAssembly.Memory(memoryPages);
  }

  // A fresh run of the program, with `name` as its command-line word (none: its input field
  // asks for one). Any run in progress is left where it waits, never to be woken again. The
  // instance is made at once; its program starts once the samples and `arriving` (a promise of
  // the files still being read or fetched) are on C:, unless another run has replaced it by
  // then; `coming` (a promise of the size of the file shown) prepares the memory meanwhile.
  function start(name, givenMs = performance.now(), arriving = null, coming = null) {
    if (run !== null) run.stop();
    const thisRun = {
      module: null, name, started: false, ended: false, exitCode: null, failed: null, openFile: '',
      stopped: false, givenMs, firstFrameMs: null, keyToScreenMs: null, memory: null, touched: 0, clearBelow: 0,
      stop() {
        this.stopped = true;
        if (this.module) this.module.feuilloirStopped = true;
      },
    };
    thisRun.memory = memoryFor(thisRun, run);
    run = thisRun;
    tell();
    const waitFor = [];
    if (!samplesOnC) waitFor.push(samplesArriving);
    if (arriving !== null) waitFor.push(arriving);
    const settings = window.feuilloirMachine || {};
    const failed = (error) => {
      console.error(error);
      if (thisRun.stopped) return;
      thisRun.failed = 'Le programme n\'a pas pu démarrer : rechargez la page.';
      tell();
    };
    FeuilloirModule({
      arguments: name === null ? [] : [name],
      wasmMemory: thisRun.memory,
      instantiateWasm(imports, receive) {
        if (thisRun.clearBelow > 0) new Uint8Array(thisRun.memory.buffer, 0, thisRun.clearBelow).fill(0);
        compiled.then((module) => WebAssembly.instantiate(module, imports))
            .then((instance) => receive(instance), failed);
        return {};
      },
      preRun: [(module) => {
        thisRun.module = module;
        module.FS.mkdir('/c');
        Object.assign(module.ENV, settings);
        // The instance's files take the page's bytes without a copy: the program never writes
        // them. A name the file system would not take stays off C:.
        const putFiles = () => {
          for (const [fileName, parts] of files) {
            try {
              putFile(module, `/c/${fileName}`, parts);
            } catch (error) {
              console.error(error);
            }
          }
          thisRun.started = true;
          tell();
        };
        if (coming === null) setTimeout(warmUp);
        if (waitFor.length === 0) {
          putFiles();
          return;
        }
        module.addRunDependency('fichiers');
        if (coming !== null) {
          coming.then((bytes) => { if (!thisRun.stopped && !thisRun.started) prepareRoom(thisRun, bytes); },
            () => {}).then(warmUp);
        }
        Promise.all(waitFor).then(() => {
          if (thisRun.stopped) return;
          putFiles();
          module.removeRunDependency('fichiers');
        });
      }],
      print: (line) => console.log(line),
      printErr: (line) => console.error(line),
      feuilloirStopped: false,
      feuilloirPresent: (state) => { if (!thisRun.stopped) present(thisRun, state); },
      feuilloirEnded: (exitCode, internalError) => {
        thisRun.ended = true;
        thisRun.exitCode = exitCode;
        thisRun.openFile = '';
        if (thisRun.stopped) return;
        if (internalError) thisRun.failed = `Erreur interne : ${internalError}`;
        tell();
      },
    }).then(() => {
      if (!thisRun.stopped && document.activeElement !== phoneKeyboard) canvas.focus();
    }, failed);
  }

  // V8 runs WebAssembly first in baseline code and optimises a function once it has run a
  // while, for the calls after; the loops that measure a text and build its image, run once a
  // text, would otherwise stay in baseline code for the whole of the first text shown (about 15
  // of its 60 ms for 20 MB). A hidden run over a 256 KB text made of a sample gets them optimised
  // for every later instance, which share the compiled module: made once, by the first run,
  // when its memory is prepared or, with no text arriving, once its program waits. That run
  // shows nothing and waits for good at its first screen.
  const warmUpBytes = 256 << 10;
  let warmedUp = false;
  async function warmUp() {
    if (warmedUp) return;
    warmedUp = true;
    await Promise.all([compiled, samplesArriving]);
    const sample = files.get(sampleNames[0])?.[0];
    if (!sample || sample.length === 0) return;
    const text = new Uint8Array(warmUpBytes);
    for (let at = 0; at < text.length; at += sample.length) text.set(sample.subarray(0, text.length - at), at);
    let hidden = null;
    FeuilloirModule({
      arguments: ['CHAUFFE.TXT'],
      instantiateWasm(imports, receive) {
        compiled.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => receive(instance), () => {});
        return {};
      },
      preRun: [(module) => {
        hidden = module;
        module.FS.mkdir('/c');
        module.FS.writeFile('/c/CHAUFFE.TXT', text, {canOwn: true});
      }],
      print: () => {},
      printErr: () => {},
      feuilloirStopped: false,
      feuilloirPresent: () => { if (hidden !== null) hidden.feuilloirStopped = true; },
      feuilloirEnded: () => {},
    }).catch(() => {});
  }

  // Files chosen or dropped go on C: under their own names; the last one is shown. A name that
  // C: cannot hold is still the program's word, for the program to refuse. Its run starts at
  // once, its program once they are read.
  function open(fileList) {
    const givenMs = performance.now();
    const chosen = [...fileList];
    if (chosen.length === 0) return;
    const reads = chosen.map((file) => window.feuilloirReader.read(file));
    const arriving = Promise.all(reads.map(async (read, i) => {
      const parts = await read.parts;
      if (parts === null) console.error(`${chosen[i].name} : lecture impossible`);
      else if (storable(chosen[i].name)) putOnC(chosen[i].name, parts.map((part) => new Uint8Array(part)));
    }));
    start(chosen[chosen.length - 1].name, givenMs, arriving, reads[reads.length - 1].size);
  }

  choice.addEventListener('change', () => {
    const chosen = [...choice.files];
    choice.value = '';  // the same file chosen again is a change too
    open(chosen);
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('depot');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('depot'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('depot');
    open(event.dataTransfer.files);
  });
  typeName.addEventListener('click', () => start(null));
  for (const button of sampleButtons) button.addEventListener('click', () => start(button.dataset.fichier));

  // A key of the PC for the program: true when it is one (the page then keeps it to itself).
  function sendKey(key, modifiers) {
    if (run === null || run.ended || run.module === null || !run.started) return false;
    const pressedAt = performance.now();
    if (!run.module.ccall('feuilloir_key', 'number', ['string', 'number'], [key, modifiers])) return false;
    keyAt = pressedAt;
    return true;
  }

  // The keyboard goes to the program, but for the page's own controls.
  document.addEventListener('keydown', (event) => {
    if (event.isComposing || event.metaKey) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLButtonElement) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0);
    if (sendKey(event.key, modifiers)) event.preventDefault();
  });

  // The on-screen keys, and the phone's own keyboard through a text input: each character
  // typed goes on as its key, and the input stays empty.
  for (const button of onScreenKeys.querySelectorAll('button[data-touche]')) {
    // The focus stays where it is, so that the phone's keyboard stays open over the text input.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => sendKey(button.dataset.touche, 0));
  }
  phoneKeyboard.addEventListener('keydown', (event) => {
    if (event.isComposing || event.key.length === 1 || event.key === 'Unidentified' || event.key === 'Process') return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0);
    if (sendKey(event.key, modifiers)) event.preventDefault();
  });
  // What a keyboard composes (a word at a time on some phones) goes on once composed.
  phoneKeyboard.addEventListener('input', (event) => {
    if (event.isComposing || event.inputType === 'insertCompositionText') return;
    if (event.inputType === 'deleteContentBackward') sendKey('Backspace', 0);
    else if (event.inputType === 'deleteContentForward') sendKey('Delete', 0);
    else if (event.inputType === 'insertLineBreak') sendKey('Enter', 0);
    else for (const character of event.data || phoneKeyboard.value) sendKey(character, 0);
    phoneKeyboard.value = '';
  });
  phoneKeyboard.addEventListener('compositionend', (event) => {
    for (const character of event.data || '') sendKey(character, 0);
    phoneKeyboard.value = '';
  });
  if (navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches) onScreenKeys.hidden = false;

  // The mouse on the canvas: the page's buttons 0, 1, 2 are left, middle, right; the driver's
  // are left, right, middle. A release anywhere counts.
  function button(driverButton, down) {
    if (run === null || run.ended || run.module === null || !run.started) return;
    run.module._feuilloir_button(driverButton, down ? 1 : 0);
  }
  const driverButton = [0, 2, 1];
  canvas.addEventListener('mousedown', (event) => {
    event.preventDefault();
    canvas.focus();
    if (event.button <= 2) button(driverButton[event.button], true);
  });
  window.addEventListener('mouseup', (event) => { if (event.button <= 2) button(driverButton[event.button], false); });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // A tap on the canvas is a left click; a press held for half a second, a right click, given
  // as it is held and released when the finger lifts.
  const longPressMs = 500;
  let touch = null;
  canvas.addEventListener('touchstart', (event) => {
    event.preventDefault();
    if (touch !== null || event.touches.length !== 1) return;
    const thisTouch = {right: false, timer: 0};
    thisTouch.timer = setTimeout(() => {
      thisTouch.right = true;
      button(1, true);
    }, longPressMs);
    touch = thisTouch;
  }, {passive: false});
  function touchEnd(event) {
    event.preventDefault();
    if (touch === null || event.touches.length !== 0) return;
    clearTimeout(touch.timer);
    if (touch.right) button(1, false);
    else if (event.type === 'touchend') {
      button(0, true);
      button(0, false);
    }
    touch = null;
  }
  canvas.addEventListener('touchend', touchEnd, {passive: false});
  canvas.addEventListener('touchcancel', touchEnd, {passive: false});

  // The canvas's size: the largest whole multiple of 640x400 device pixels that fits beside the
  // page's controls, drawn pixel for pixel; below one CSS pixel per pixel, the width there is,
  // scaled smoothly. With the PC's 4:3 option, the height is three quarters of the width.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const available = canvas.parentElement.parentElement.clientWidth;
    const tall = aspect.checked ? 0.75 : 0.625;
    const reserved = 64 + (onScreenKeys.hidden ? 0 : onScreenKeys.offsetHeight) + 120;
    const room = Math.min(available, Math.max(window.innerHeight - reserved, 200) / tall);
    let width;
    if (room >= 640) width = Math.floor(room * ratio / 640) * 640 / ratio;
    else width = Math.min(available, 640);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${width * tall}px`;
    canvas.classList.toggle('lisse', width < 640 || aspect.checked);
  }
  window.addEventListener('resize', fit);
  aspect.addEventListener('change', () => {
    fit();
    canvas.focus();  // the keys go to the program again
  });
  fit();

  // ?fichier=NAME: NAME is the program's word; unless a sample on C: has that name (whatever
  // its case), the file of that name on the page's own origin (its fetch started in the page's
  // head) is put on C: under it. A file that could not be fetched is the program's to refuse.
  function openNamed(name) {
    const sample = sampleNames.some((sampleName) => sampleName.toUpperCase() === name.toUpperCase());
    const fetched = sample || !storable(name) ? null : window.feuilloirReader.named;
    if (fetched === null) return start(name, 0);
    const arriving = fetched.parts.then((parts) => { if (parts !== null) putOnC(name, parts.map((part) => new Uint8Array(part))); });
    start(name, 0, arriving, fetched.size);
  }

  // Offline: a service worker keeps the page, its program and its samples.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch((error) => console.error(error)));
  }

  // For the page's tests: the screen as the program presented it, and the run's state.
  window.feuilloir = {
    screen: () => screen,
    run: () => run && {name: run.name, started: run.started, ended: run.ended, exitCode: run.exitCode,
      openFile: run.openFile, givenMs: run.givenMs, firstFrameMs: run.firstFrameMs, keyToScreenMs: run.keyToScreenMs},
    holdBlink(held) {
      blinkHeld = held;
      draw();
    },
  };

  const named = new URLSearchParams(location.search).get('fichier');
  if (named) openNamed(named);
  else start(null);
})();
