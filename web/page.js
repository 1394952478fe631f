// The page around the program: the canvas that shows the PC's screen, the keyboard and the mouse
// given to the program, and the files it reads on drive C:. Each file starts a fresh run of
// the program, in a new instance of the WebAssembly module (FeuilloirModule, from feuilloir.js).
'use strict';
(function () {
  const canvas = document.getElementById('ecran');
  const context = canvas.getContext('2d');
  const image = context.createImageData(640, 400);
  const pixels = new Uint32Array(image.data.buffer);
  const choice = document.getElementById('choix');
  const typeName = document.getElementById('saisie');
  const status = document.getElementById('etat');

  // The VGA's default 16 colours, as canvas pixels (bytes R, G, B, A in memory).
  const palette = [
    [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
    [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
    [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
    [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
  ].map(([r, g, b]) => (0xFF000000 | b << 16 | g << 8 | r) >>> 0);

  // The VGA blinks the cursor every 16 frames and blinking characters every 32, at 70 Hz.
  const cursorPhaseMs = 16000 / 70;
  const characterPhaseMs = 32000 / 70;

  const files = new Map();  // the files on C:, name -> bytes
  let screen = null;        // the screen the program presented last
  let run = null;           // the run in progress or ended last
  let blinkHeld = false;    // tests hold the visible phase of both blinks
  let shownPhases = '';
  const compiled = WebAssembly.compileStreaming(fetch('feuilloir.wasm'));

  // The screen as pixels: each cell's glyph from the font in effect; with blinking on, bit 7
  // blinks the character over a dark background; with blinking off, it brightens the
  // background. The cursor covers its scan lines in the cell's foreground colour.
  function draw() {
    if (screen === null) return;
    const now = performance.now();
    const cursorShown = blinkHeld || Math.floor(now / cursorPhaseMs) % 2 === 0;
    const charactersShown = blinkHeld || Math.floor(now / characterPhaseMs) % 2 === 0;
    shownPhases = `${cursorShown}${charactersShown}`;
    const s = screen;
    const cursorRow = Math.floor(s.cursorLocation / 80), cursorColumn = s.cursorLocation % 80;
    const cursorStart = s.cursorStart & 0x1F, cursorEnd = s.cursorEnd & 0x1F;
    const cursor = cursorShown && (s.cursorStart & 0x20) === 0 && s.cursorLocation < 2000 &&
        cursorStart <= cursorEnd;
    for (let row = 0; row < 25; ++row) {
      for (let column = 0; column < 80; ++column) {
        const code = s.cells[row * 160 + column * 2];
        const attribute = s.cells[row * 160 + column * 2 + 1];
        let foreground = attribute & 0x0F;
        let background = (attribute >> 4) & 0x07;
        if (attribute & 0x80) {
          if (!s.blink) background |= 0x08;
          else if (!charactersShown) foreground = background;
        }
        if (!s.display) foreground = background = 0;
        const on = palette[foreground], off = palette[background];
        const cursorHere = cursor && row === cursorRow && column === cursorColumn;
        let at = row * 16 * 640 + column * 8;
        for (let line = 0; line < 16; ++line, at += 640) {
          const bits = cursorHere && line >= cursorStart && line <= cursorEnd ? 0xFF : s.font[code * 16 + line];
          for (let bit = 0; bit < 8; ++bit) pixels[at + bit] = bits & (0x80 >> bit) ? on : off;
        }
      }
    }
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

  // The run keeps, for the page's figures, when its file was given and when its first screen was
  // drawn (from the page's start), and how long the last key took to show its screen.
  let keyAt = null;
  function present(state) {
    screen = state;
    draw();
    if (run === null) return;
    if (run.firstFrameMs === null) run.firstFrameMs = performance.now();
    if (keyAt !== null) run.keyToScreenMs = performance.now() - keyAt;
    keyAt = null;
  }

  function tell(text) { status.textContent = text; }

  // A fresh run of the program, with `name` as its command-line word (none: its input field
  // asks for one). Any run in progress is left where it waits, never to be woken again. With
  // `arriving` (a promise of the files still being fetched), the instance is made at once and
  // its program starts when they are on C:, unless another run has replaced it by then.
  function start(name, givenMs = performance.now(), arriving = null) {
    if (run !== null) run.stop();
    const thisRun = {
      module: null, name, ended: false, exitCode: null, stopped: false, givenMs, firstFrameMs: null, keyToScreenMs: null,
      stop() {
        this.stopped = true;
        if (this.module) this.module.feuilloirStopped = true;
      },
    };
    run = thisRun;
    typeName.hidden = true;
    tell(name === null ? 'Tapez le nom d\'un fichier déposé ou choisi plus tôt.' : `Fichier : ${name}`);
    const settings = window.feuilloirMachine || {};
    FeuilloirModule({
      arguments: name === null ? [] : [name],
      instantiateWasm(imports, receive) {
        compiled.then((module) => WebAssembly.instantiate(module, imports))
            .then((instance) => receive(instance));
        return {};
      },
      preRun: [(module) => {
        module.FS.mkdir('/c');
        Object.assign(module.ENV, settings);
        // The instance's files take the page's bytes without a copy: the program never writes
        // them.
        const putFiles = () => {
          for (const [fileName, bytes] of files) module.FS.writeFile(`/c/${fileName}`, bytes, {canOwn: true});
        };
        if (arriving === null) {
          putFiles();
          return;
        }
        module.addRunDependency('fichiers');
        arriving.then(() => {
          if (thisRun.stopped) return;
          putFiles();
          module.removeRunDependency('fichiers');
        });
      }],
      print: (line) => console.log(line),
      printErr: (line) => console.error(line),
      feuilloirStopped: false,
      feuilloirPresent: (state) => { if (!thisRun.stopped) present(state); },
      feuilloirEnded: (exitCode, internalError) => {
        thisRun.ended = true;
        thisRun.exitCode = exitCode;
        if (thisRun.stopped) return;
        if (internalError) tell(`Erreur interne : ${internalError}`);
        else tell('Ouvrez un autre fichier, ou saisissez un nom.');
        typeName.hidden = false;
      },
    }).then((module) => {
      thisRun.module = module;
      if (thisRun.stopped) module.feuilloirStopped = true;
      else canvas.focus();
    });
  }

  // Files chosen or dropped go on C: under their own names; the last one is shown.
  async function open(fileList) {
    const givenMs = performance.now();
    let last = null;
    for (const file of fileList) {
      files.set(file.name, new Uint8Array(await file.arrayBuffer()));
      last = file.name;
    }
    if (last !== null) start(last, givenMs);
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

  // The keyboard goes to the program, but for the page's own controls.
  document.addEventListener('keydown', (event) => {
    if (run === null || run.ended || run.module === null || event.isComposing || event.metaKey) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLButtonElement) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0);
    const pressedAt = performance.now();
    if (run.module.ccall('feuilloir_key', 'number', ['string', 'number'], [event.key, modifiers])) {
      keyAt = pressedAt;
      event.preventDefault();
    }
  });

  // The mouse on the canvas: the page's buttons 0, 1, 2 are left, middle, right; the driver's
  // are left, right, middle. A release anywhere counts.
  const driverButton = [0, 2, 1];
  function button(event, down) {
    if (run === null || run.ended || run.module === null || event.button > 2) return;
    run.module._feuilloir_button(driverButton[event.button], down ? 1 : 0);
  }
  canvas.addEventListener('mousedown', (event) => {
    event.preventDefault();
    canvas.focus();
    button(event, true);
  });
  window.addEventListener('mouseup', (event) => button(event, false));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // ?fichier=NAME: the file NAME of the page's own origin (its fetch started in the page's
  // head), put on C: under its last name. The program's instance is made meanwhile.
  async function fetchNamed(name, fetching) {
    if (fetching === null) return;
    try {
      const response = await fetching;
      if (response.ok) files.set(name, new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      console.error(error);
    }
  }
  function openNamed(address) {
    const url = new URL(address, location.href);
    const name = decodeURIComponent(url.pathname.split('/').pop() || address);
    // A file that could not be fetched is the program's to refuse.
    start(name, 0, fetchNamed(name, window.feuilloirFetch));
  }

  // For the page's tests: the screen as the program presented it, and the run's state.
  window.feuilloir = {
    screen: () => screen,
    run: () => run && {name: run.name, ended: run.ended, exitCode: run.exitCode, givenMs: run.givenMs,
      firstFrameMs: run.firstFrameMs, keyToScreenMs: run.keyToScreenMs},
    holdBlink(held) {
      blinkHeld = held;
      draw();
    },
  };

  const named = new URLSearchParams(location.search).get('fichier');
  if (named) openNamed(named);
  else start(null);
})();
