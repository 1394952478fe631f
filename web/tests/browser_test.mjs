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
    options: options.join(' '), exitCode: end ? Number(end[1]) : null };
}

// A page with the machine equipped as `machine` says (the settings of the screenshot tool's
// options), at `address`.
async function openPage(address = '', machine = null) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  if (machine) await page.addInitScript((settings) => { window.feuilloirMachine = settings; }, machine);
  await page.goto(`${origin}/${address}`);
  return page;
}

// Waits until the page shows the expected cells, then compares its canvas, both blinks held in
// their visible phase, with the screenshot tool's picture pixel for pixel. A run that ended
// there must have ended in the page too, with the same exit code; one that waits, wait.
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

  test('shows a 20,000,000-byte text to its last line', async () => {
    const page = await openPage('?fichier=PROSE.TXT');
    await expectScreen(page, shot('--', 'PROSE.TXT'), { pixels: false });
    await page.keyboard.press('End');
    await expectScreen(page, shot('--key', 'End', '--', 'PROSE.TXT'));
    await page.close();
  });
});
