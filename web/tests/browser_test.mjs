// The page in a real browser: Debian's chromium, headless, driven by playwright-core, against
// the page served from a local server. Each screen the page shows is compared, cell for cell
// and pixel for pixel, with the screen the screenshot tool makes of the same run through the
// headless virtual PC of the ordinary build.
//
//   node browser_test.mjs PAGE_DIRECTORY SCREENSHOT_TOOL SAMPLES_DIRECTORY
//
// Chromium is the first on PATH, or the one FEUILLOIR_CHROMIUM names.
import { execFileSync } from 'node:child_process';
import { strict as assert } from 'node:assert';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { devices } from 'playwright-core';
import { launchChromium, servePage } from './browser.mjs';

const [pageDirectory, screenshotTool, samples] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (process.argv.length !== 5) {
  console.error('usage: node browser_test.mjs PAGE_DIRECTORY SCREENSHOT_TOOL SAMPLES_DIRECTORY');
  process.exit(2);
}

// The texts: served beside the page, and the screenshot tool's current directory.
const texts = fs.mkdtempSync(path.join(os.tmpdir(), 'feuilloir-page-'));
const shots = path.join(texts, 'shots');
fs.mkdirSync(shots);
for (const name of ['LETTRE.TXT', 'LISEZMOI.TXT']) fs.copyFileSync(path.join(samples, name), path.join(texts, name));
// A UTF-8 text of a window's size, with letters of code page 850 and some it lacks.
fs.writeFileSync(path.join(texts, 'NOEL.TXT'),
  'Noël à la campagne\n\n« Déjà l’hiver », dit-elle — œuvre d’un soir… 10 €\n');
// 20,000,000 bytes of prose in code page 850, its end marked.
function prose(size) {
  const words = ['le', 'la', 'les', 'un', 'une', 'des', 'et', 'dans', 'pour', 'maison', 'jardin',
    'rivi\x8are', 'chemin', 'matin', 'soir', 'ville', '\x82t\x82', 'hiver', '\x85', 'tr\x8as'];
  let seed = 7;
  const next = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return (seed >>> 12) % n; };
  const out = Buffer.alloc(size);
  let at = out.write('DEBUT-DU-TEXTE\r\n', 'latin1');
  while (at < size - 300) {
    for (let lines = 1 + next(7); lines > 0; --lines) {
      const target = 40 + next(70);
      let line = '';
      while (line.length < target) line += words[next(words.length)] + ' ';
      at += out.write(line.trimEnd() + '\r\n', at, 'latin1');
    }
    at += out.write('\r\n', at, 'latin1');
  }
  out.fill(0x2E, at, size - 16);
  out.write('\r\nFIN-DU-TEXTE\r\n', size - 16, 'latin1');
  return out;
}
fs.writeFileSync(path.join(texts, 'PROSE.TXT'), prose(20_000_000));
// A name with a % in it, which the address spells %25.
fs.writeFileSync(path.join(texts, '100%.TXT'), 'Cent pour cent\n');

let browser;
let server;
let origin;
before(async () => {
  server = await servePage(pageDirectory, texts);
  origin = server.origin;
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(texts, { recursive: true, force: true });
});

// The screen of the same run through the headless virtual PC: its cells and its picture.
let shotCount = 0;
function shot(...options) {
  const prefix = path.join(shots, `shot${++shotCount}`);
  const said = execFileSync(screenshotTool, [prefix, '--cells', ...options], { cwd: texts, encoding: 'utf8' });
  const end = said.match(/: ended, exit code (\d+)/);
  return { cells: [...fs.readFileSync(`${prefix}.cells`)], png: fs.readFileSync(`${prefix}.png`).toString('base64'),
    text: fs.readFileSync(`${prefix}.txt`, 'utf8'), options: options.join(' '), exitCode: end ? Number(end[1]) : null };
}

// A page with the machine equipped as `machine` says (the settings of the screenshot tool's
// options), at `address`, in a new context unless `context` is given.
async function openPage(address = '', machine = null, context = null) {
  const page = context ? await context.newPage() : await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  // What the page reports on its console as errors, but for the server's answers (a missing file).
  page.consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) page.consoleErrors.push(message.text());
  });
  if (machine) await page.addInitScript((settings) => { window.feuilloirMachine = settings; }, machine);
  await page.goto(`${origin}/${address}`);
  return page;
}

// Waits until the page shows the expected cells, then compares its canvas, both blinks held in
// their visible phase, with the screenshot tool's picture pixel for pixel, and the screen's
// text for readers with the tool's text. A run that ended there must have ended in the page
// too, with the same exit code; one that waits, wait.
async function expectScreen(page, expected, { pixels = true } = {}) {
  try {
    await page.waitForFunction((cells) => {
      const screen = window.feuilloir.screen();
      return screen !== null && cells.every((value, i) => screen.cells[i] === value);
    }, expected.cells, { timeout: 30_000, polling: 20 });
  } catch (error) {
    const shown = await page.evaluate(() => window.feuilloir.screen() && [...window.feuilloir.screen().cells]);
    const rows = (cells) => cells === null ? '(nothing shown)' : Array.from({ length: 25 }, (_, r) =>
      String.fromCharCode(...cells.slice(r * 160, r * 160 + 160).filter((_, i) => i % 2 === 0).map((c) => c >= 32 && c < 127 ? c : 46))).join('\n');
    assert.fail(`the page does not show the screen of "screenshot ${expected.options}"\nexpected:\n${rows(expected.cells)}\nshown:\n${rows(shown)}\nerrors: ${page.errors.join('; ')}`);
  }
  if (expected.exitCode !== null) {
    await page.waitForFunction(() => window.feuilloir.run()?.ended === true);
    assert.equal(await page.evaluate(() => window.feuilloir.run().exitCode), expected.exitCode);
  } else {
    assert.equal(await page.evaluate(() => window.feuilloir.run().ended), false, 'the run ended in the page');
  }
  assert.equal(await page.locator('#texte-ecran').textContent(), expected.text,
    `the screen's text differs from that of "screenshot ${expected.options}"`);
  if (!pixels) return;
  const differing = await page.evaluate(async (png) => {
    window.feuilloir.holdBlink(true);
    const picture = new Image();
    picture.src = `data:image/png;base64,${png}`;
    await picture.decode();
    const scratch = document.createElement('canvas');
    scratch.width = picture.width;
    scratch.height = picture.height;
    const scratchContext = scratch.getContext('2d');
    scratchContext.drawImage(picture, 0, 0);
    const want = scratchContext.getImageData(0, 0, 640, 400).data;
    const have = document.getElementById('ecran').getContext('2d').getImageData(0, 0, 640, 400).data;
    window.feuilloir.holdBlink(false);
    let count = 0;
    for (let i = 0; i < want.length; ++i) if (want[i] !== have[i]) ++count;
    return picture.width === 640 && picture.height === 400 ? count : -1;
  }, expected.png);
  assert.equal(differing, 0, `the canvas differs from the picture of "screenshot ${expected.options}" in ${differing} bytes`);
}

describe('the page', { concurrency: 3 }, () => {
  test('shows a short text named in the address in the window view; a left click leaves it for the credits', async () => {
    const page = await openPage('?fichier=LETTRE.TXT');
    await expectScreen(page, shot('--', 'LETTRE.TXT'));
    await page.click('#ecran', { button: 'left' });
    await expectScreen(page, shot('--click', '0', '--', 'LETTRE.TXT'));
    await page.close();
  });

  test('scrolls a longer text: Page Down, a middle click that does nothing, End, then Escape to the credits', async () => {
    const page = await openPage('?fichier=LISEZMOI.TXT');
    await expectScreen(page, shot('--', 'LISEZMOI.TXT'));
    await page.keyboard.press('PageDown');
    await expectScreen(page, shot('--key', 'PageDown', '--', 'LISEZMOI.TXT'));
    // Function 00h drops Alt with Escape, Enter and Backspace: the scroll view stays.
    for (const key of ['Alt+Escape', 'Alt+Enter', 'Alt+Backspace']) await page.keyboard.press(key);
    // The middle button does nothing in the scroll view.
    await page.click('#ecran', { button: 'middle' });
    await page.keyboard.press('End');
    await expectScreen(page, shot('--key', 'PageDown', '--click', '2', '--key', 'End', '--', 'LISEZMOI.TXT'));
    await page.keyboard.press('Escape');
    await expectScreen(page, shot('--key', 'Escape', '--', 'LISEZMOI.TXT'));
    await page.close();
  });

  test('shows a file set on the file input, left with a right click, and a dropped UTF-8 text as the code page 850 text it means', async () => {
    const page = await openPage();
    await expectScreen(page, shot());
    await page.setInputFiles('#choix', path.join(texts, 'LETTRE.TXT'));
    await expectScreen(page, shot('--', 'LETTRE.TXT'));
    await page.click('#ecran', { button: 'right' });
    await expectScreen(page, shot('--click', '1', '--', 'LETTRE.TXT'));
    const bytes = [...fs.readFileSync(path.join(texts, 'NOEL.TXT'))];
    await page.evaluate((content) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(content)], 'NOEL.TXT'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await expectScreen(page, shot('--', 'NOEL.TXT'));
    await page.close();
  });

  test('refuses a name the origin does not have with the program\'s own report', async () => {
    const page = await openPage('?fichier=ABSENT.TXT');
    await expectScreen(page, shot('--', 'ABSENT.TXT'));
    await page.close();
  });

  test('after the credits, runs afresh: the input field typed into, then another file', async () => {
    // The first run loads the program's own font; the next ones start with the adapter's.
    const page = await openPage('?fichier=LETTRE.TXT');
    await expectScreen(page, shot('--', 'LETTRE.TXT'));
    await page.keyboard.press('Enter');
    await expectScreen(page, shot('--key', 'Enter', '--', 'LETTRE.TXT'), { pixels: false });
    await page.click('#saisie');
    await expectScreen(page, shot());
    await page.keyboard.type('LETTRE.TXX');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('T');
    await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'é', bubbles: true })));
    await expectScreen(page, shot('--text', 'LETTRE.TXX', '--key', 'Backspace', '--text', 'Té'));
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await expectScreen(page, shot('--text', 'LETTRE.TXT', '--key', 'Enter'));
    await page.keyboard.press('Space');
    await expectScreen(page, shot('--text', 'LETTRE.TXT', '--key', 'Enter', '--key', 'Space'), { pixels: false });
    await page.setInputFiles('#choix', path.join(texts, 'NOEL.TXT'));
    await expectScreen(page, shot('--', 'NOEL.TXT'));
    await page.close();
  });

  test('shows the XMS and memory reports as the ordinary build does', async () => {
    const cases = [
      { machine: { FEUILLOIR_XMS: '0' }, options: ['--no-xms'] },
      { machine: { FEUILLOIR_XMS_FAIL_FUNCTION: '0B', FEUILLOIR_XMS_FAIL_CODE: 'A7' }, options: ['--xms-fail', '0B:A7'] },
      { machine: { FEUILLOIR_HEAP_KB: '0' }, options: ['--heap-kb', '0'] },
    ];
    for (const { machine, options } of cases) {
      const page = await openPage('?fichier=LISEZMOI.TXT', machine);
      await expectScreen(page, shot(...options, '--', 'LISEZMOI.TXT'));
      await page.close();
    }
  });

  test('tells a visitor what it is, the keys and the status at each step; opens each sample by its button and by the field in lower case', async () => {
    const page = await openPage();
    await expectScreen(page, shot());
    const text = (selector) => page.locator(selector).textContent();
    assert.equal(await text('h1'), 'Feuilloir');
    assert.match(await text('header p'), /lecteur plein écran de textes français de l'époque du DOS/);
    const help = await text('#aide');
    for (const words of ['Vue défilante', 'Vue en fenêtre', 'Champ de saisie', 'Échap', 'Espace', 'Toute touche']) {
      assert.ok(help.includes(words), `the keys say nothing of "${words}"`);
    }
    assert.match(await text('#etat'), /^Aucun fichier ouvert : le programme demande un nom\..*LETTRE\.TXT, LISEZMOI\.TXT/);
    // A reader finds the screen by its name and, beside it, the screen's text by its own.
    assert.equal(await page.getByRole('img', { name: "L'écran du PC" }).count(), 1);
    const reader = page.getByRole('region', { name: "Le texte de l'écran" });
    assert.match(await reader.textContent(), /Entrez le nom du fichier texte/);
    const status = (pattern) => page.waitForFunction((source) => new RegExp(source).test(document.getElementById('etat').textContent),
      pattern.source, { timeout: 10_000 });
    await page.getByRole('button', { name: 'LISEZMOI.TXT' }).click();
    await expectScreen(page, shot('--', 'LISEZMOI.TXT'));
    await status(/^Fichier affiché : LISEZMOI\.TXT \(sur C:\)\.$/);
    await page.keyboard.press('Escape');
    await expectScreen(page, shot('--key', 'Escape', '--', 'LISEZMOI.TXT'), { pixels: false });
    await status(/^Le programme est terminé\. Un exemple, un fichier ou « Saisir un nom » le relance\.$/);
    await page.getByRole('button', { name: 'LETTRE.TXT' }).click();
    await expectScreen(page, shot('--', 'LETTRE.TXT'));
    await status(/^Fichier affiché : LETTRE\.TXT/);
    await page.getByRole('button', { name: 'Saisir un nom' }).click();
    await expectScreen(page, shot());
    await status(/^Aucun fichier ouvert/);
    await page.keyboard.type('lisezmoi.txt');
    await page.keyboard.press('Enter');
    await expectScreen(page, shot('--text', 'lisezmoi.txt', '--key', 'Enter'));
    await status(/^Fichier affiché : LISEZMOI\.TXT/);
    assert.deepEqual(page.errors, []);
    await page.close();
    const named = await openPage('?fichier=lettre.txt');
    await expectScreen(named, shot('--', 'lettre.txt'));
    await named.close();
  });

  test('gives every name in the address and every dropped file\'s name to the program, and a sample opens after each', async () => {
    // The names as the address spells them, and as the program gets them.
    const addressed = [['100%25.TXT', '100%.TXT'], ['100%.TXT', '100%.TXT'], ['%', '%'], ['sub%2FS.TXT', 'sub/S.TXT'],
      ['sub%252FS.TXT', 'sub%2FS.TXT'], ['..', '..'], ['.', '.'], ['A'.repeat(300), 'A'.repeat(300)]];
    const dropped = ['a/b.txt', '.', '..', '100%.TXT', 'B'.repeat(300), ''];
    // Beside the page's root, as C: is in the page: names with nothing there but for 100%.TXT.
    const shotOf = (name) => name === '100%.TXT' ? shot('--', name) : shot('--dir', '/', '--', name);
    const page = await openPage();
    for (const [spelt, name] of addressed) {
      await page.goto(`${origin}/?fichier=${spelt}`);
      await expectScreen(page, shotOf(name), { pixels: false });
      await page.getByRole('button', { name: 'LETTRE.TXT' }).click();
      await expectScreen(page, shot('--', 'LETTRE.TXT'), { pixels: false });
    }
    const bytes = [...fs.readFileSync(path.join(texts, '100%.TXT'))];
    for (const name of dropped) {
      await page.evaluate(({ content, name }) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(content)], name));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, { content: bytes, name });
      await expectScreen(page, name === '' ? shot() : shotOf(name), { pixels: false });
      await page.getByRole('button', { name: 'LISEZMOI.TXT' }).click();
      await expectScreen(page, shot('--', 'LISEZMOI.TXT'), { pixels: false });
    }
    assert.deepEqual(page.errors, []);
    // No name reached the page's file system that it could not hold.
    assert.deepEqual(page.consoleErrors, []);
    await page.close();
  });

  test('on a phone: fits 390 pixels, opens a sample, scrolls with the on-screen keys, takes taps and a long press as clicks, and a name from the phone\'s keyboard', async () => {
    const context = await browser.newContext({ ...devices['iPhone 13'], viewport: { width: 390, height: 844 } });
    const page = await openPage('', null, context);
    await expectScreen(page, shot(), { pixels: false });
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 390, 'the page is wider than the phone');
    const key = (name) => page.getByRole('button', { name, exact: true });
    for (const name of ['Haut', 'Bas', 'Page préc.', 'Page suiv.', 'Début', 'Fin', 'Échap', 'Espace', 'Entrée',
      'Gauche', 'Droite', 'Retour arrière', 'Suppr', 'Inser']) {
      assert.ok(await key(name).isVisible(), `no on-screen key "${name}"`);
    }
    await key('LISEZMOI.TXT').tap();
    await expectScreen(page, shot('--', 'LISEZMOI.TXT'), { pixels: false });
    await key('Page suiv.').tap();
    await key('Bas').tap();
    await expectScreen(page, shot('--key', 'PageDown', '--key', 'Down', '--', 'LISEZMOI.TXT'), { pixels: false });
    await key('Fin').tap();
    await key('Haut').tap();
    await expectScreen(page, shot('--key', 'End', '--key', 'Up', '--', 'LISEZMOI.TXT'), { pixels: false });
    await key('Échap').tap();
    await expectScreen(page, shot('--key', 'Escape', '--', 'LISEZMOI.TXT'), { pixels: false });
    // The window view: a tap is a left click, a long press a right click.
    await key('LETTRE.TXT').tap();
    await expectScreen(page, shot('--', 'LETTRE.TXT'), { pixels: false });
    await page.locator('#ecran').tap();
    await expectScreen(page, shot('--click', '0', '--', 'LETTRE.TXT'), { pixels: false });
    await key('LETTRE.TXT').tap();
    await expectScreen(page, shot('--', 'LETTRE.TXT'), { pixels: false });
    const touch = await context.newCDPSession(page);
    const box = await page.locator('#ecran').boundingBox();
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await page.waitForTimeout(800);
    await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await expectScreen(page, shot('--click', '1', '--', 'LETTRE.TXT'), { pixels: false });
    // A name typed on the phone's keyboard, corrected with the on-screen keys.
    await key('Saisir un nom').tap();
    await expectScreen(page, shot(), { pixels: false });
    await page.locator('#frappe').pressSequentially('lettre.txx');
    await key('Retour arrière').tap();
    await page.locator('#frappe').pressSequentially('t');
    await key('Entrée').tap();
    await expectScreen(page, shot('--text', 'lettre.txt', '--key', 'Enter'), { pixels: false });
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('draws the canvas at a whole multiple of 640x400 where it fits, smoothly below, and fits a laptop\'s screen', async () => {
    const cases = [
      { width: 390, height: 844, canvas: 374, smooth: true },
      { width: 900, height: 700, canvas: 640, smooth: false },
      { width: 1280, height: 800, canvas: 640, smooth: false },
      { width: 1920, height: 1080, canvas: 1280, smooth: false },
    ];
    for (const { width, height, canvas, smooth } of cases) {
      const page = await browser.newPage({ viewport: { width, height } });
      await page.goto(`${origin}/?fichier=LETTRE.TXT`);
      await page.waitForFunction(() => window.feuilloir.screen() !== null);
      const shown = await page.evaluate(() => {
        const screen = document.getElementById('ecran');
        const box = screen.getBoundingClientRect();
        const lowest = Math.max(...['#ecran', '#etat', '#fichiers'].map((s) => document.querySelector(s).getBoundingClientRect().bottom));
        return { width: box.width, height: box.height, rendering: getComputedStyle(screen).imageRendering, lowest };
      });
      assert.deepEqual([shown.width, shown.height, shown.rendering], [canvas, canvas * 400 / 640, smooth ? 'auto' : 'pixelated'],
        `at ${width}x${height}`);
      if (width === 1280) assert.ok(shown.lowest <= height, `the controls end at ${shown.lowest} px, below the window`);
      await page.check('#proportions');
      const aspect = await page.evaluate(() => document.getElementById('ecran').getBoundingClientRect());
      assert.equal(aspect.height, aspect.width * 3 / 4, `the 4:3 option at ${width}x${height}`);
      await page.close();
    }
  });

  test('works offline after one visit, and offers a manifest whose icons load', async () => {
    const context = await browser.newContext();
    const first = await openPage('?fichier=LETTRE.TXT', null, context);
    await expectScreen(first, shot('--', 'LETTRE.TXT'), { pixels: false });
    await first.evaluate(() => navigator.serviceWorker.ready);
    const manifest = await first.evaluate(async () => {
      const address = document.querySelector('link[rel=manifest]').href;
      const { name, icons } = await (await fetch(address)).json();
      const sizes = await Promise.all(icons.map(async (icon) => {
        const picture = new Image();
        picture.src = new URL(icon.src, address).href;
        await picture.decode();
        return `${picture.naturalWidth}x${picture.naturalHeight}`;
      }));
      return { name, sizes };
    });
    assert.deepEqual(manifest, { name: 'Feuilloir', sizes: ['192x192', '512x512'] });
    await first.close();
    await context.setOffline(true);
    const page = await openPage('', null, context);
    await expectScreen(page, shot());
    await page.getByRole('button', { name: 'LISEZMOI.TXT' }).click();
    await expectScreen(page, shot('--', 'LISEZMOI.TXT'));
    await page.goto(`${origin}/?fichier=LETTRE.TXT`);
    await expectScreen(page, shot('--', 'LETTRE.TXT'));
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('replaces its cache with a changed build\'s, whose page it then shows offline', async () => {
    // A copy of the page served on its own, then changed as a new build changes it.
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'feuilloir-build-'));
    for (const name of fs.readdirSync(pageDirectory)) fs.copyFileSync(path.join(pageDirectory, name), path.join(copy, name));
    const copyServer = await servePage(copy, texts);
    const context = await browser.newContext();
    const caches = async (page) => page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      return (await caches.keys()).sort();
    });
    let page = await context.newPage();
    await page.goto(`${copyServer.origin}/`);
    const [before] = await caches(page);
    assert.match(before, /^feuilloir-[0-9a-f]{16}$/);
    await page.close();
    const worker = fs.readFileSync(path.join(copy, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(copy, 'sw.js'), worker.replace(before, 'feuilloir-0123456789abcdef'));
    fs.appendFileSync(path.join(copy, 'page.js'), '\nwindow.feuilloirBuild = 2;\n');
    page = await context.newPage();
    await page.goto(`${copyServer.origin}/`);
    // The new worker installs beside the page, then takes over and drops the older cache.
    const until = Date.now() + 10_000;
    while ((await page.evaluate(async () => (await caches.keys()).join())) !== 'feuilloir-0123456789abcdef') {
      assert.ok(Date.now() < until, 'the changed build\'s worker did not replace the cache');
      await page.waitForTimeout(50);
    }
    await page.close();
    await context.setOffline(true);
    page = await context.newPage();
    await page.goto(`${copyServer.origin}/`);
    assert.equal(await page.evaluate(() => window.feuilloirBuild), 2);
    await context.close();
    copyServer.close();
    fs.rmSync(copy, { recursive: true, force: true });
  });

  test('shows a 20,000,000-byte text to its last line, then the same text chosen (read in parts) in the memory the first run leaves, then a short one', async () => {
    const page = await openPage('?fichier=PROSE.TXT');
    await expectScreen(page, shot('--', 'PROSE.TXT'), { pixels: false });
    await page.keyboard.press('End');
    const end = shot('--key', 'End', '--', 'PROSE.TXT');
    await expectScreen(page, end);
    // Each part read on its own: a byte lost or doubled at their seams changes the line count
    // the status shows, or the last lines.
    await page.setInputFiles('#choix', path.join(texts, 'PROSE.TXT'));
    await expectScreen(page, shot('--', 'PROSE.TXT'), { pixels: false });
    await page.keyboard.press('End');
    await expectScreen(page, end);
    // The run left behind would have woken by now if it could: the screens stay the new run's.
    await page.waitForTimeout(300);
    await page.keyboard.press('PageUp');
    await expectScreen(page, shot('--key', 'End', '--key', 'PageUp', '--', 'PROSE.TXT'));
    await page.setInputFiles('#choix', path.join(texts, 'LETTRE.TXT'));
    await expectScreen(page, shot('--', 'LETTRE.TXT'));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
