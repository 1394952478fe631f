// The page's figures: the first frame of a text named in the address (from the page's start,
// the fetch of the text included) and of the same text set on the file input (from the input's
// change), in that page and in a fresh one, the time from a key to its screen drawn for
// one-line scroll steps, and the page's weight compressed (gzip -9), every file of the page
// directory counted. Not a test: a measurement, run by hand. With a terminal build
// (its feuilloir executable and the repository's tools/bench_viewers.py), each round first
// times that build's first page of the same text in a pseudo-terminal, interleaved.
//
//   node page_figures.mjs PAGE_DIRECTORY TEXT [ROUNDS [FEUILLOIR BENCH_VIEWERS_PY]]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium, servePage } from './browser.mjs';

const [pageDirectory, text, rounds = '5', terminal, benchViewers] = process.argv.slice(2);
if (!pageDirectory || !text || (terminal && !benchViewers)) {
  console.error('usage: node page_figures.mjs PAGE_DIRECTORY TEXT [ROUNDS [FEUILLOIR BENCH_VIEWERS_PY]]');
  process.exit(2);
}
const server = await servePage(pageDirectory, path.dirname(path.resolve(text)));
const browser = await launchChromium();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The time from the text set on the page's file input to its first frame.
async function chosenFirstFrame(page) {
  const previous = await page.evaluate(() => window.feuilloir.run().givenMs);
  await page.setInputFiles('#choix', path.resolve(text));
  await page.waitForFunction((old) => window.feuilloir.run().givenMs !== old &&
    window.feuilloir.run().firstFrameMs !== null, previous, { timeout: 120_000 });
  return page.evaluate(() => window.feuilloir.run().firstFrameMs - window.feuilloir.run().givenMs);
}

const firstFrames = [];
const chosenFrames = [];
const freshFrames = [];
const steps = [];
const terminalFrames = [];
for (let round = 0; round < Number(rounds); ++round) {
  if (terminal) {
    const line = execFileSync('python3', [benchViewers, path.resolve(text), `feuilloir=${path.resolve(terminal)} {}`],
      { encoding: 'utf8' });
    const first = /first page ([0-9.]+) ms/.exec(line);
    if (first) terminalFrames.push(Number(first[1]));
  }
  const page = await browser.newPage();
  await page.goto(`${server.origin}/?fichier=${encodeURIComponent(path.basename(text))}`);
  await page.waitForFunction(() => (window.feuilloir.run()?.firstFrameMs ?? null) !== null, null, { timeout: 120_000 });
  firstFrames.push(await page.evaluate(() => window.feuilloir.run().firstFrameMs));
  // One-line steps down, then back up: each key waits for its screen.
  for (const key of [...Array(20).fill('ArrowDown'), ...Array(20).fill('ArrowUp')]) {
    const before = await page.evaluate(() => window.feuilloir.screen());
    await page.keyboard.press(key);
    await page.waitForFunction((old) => window.feuilloir.screen() !== old, before, { polling: 'raf' })
      .catch(() => {});
    const ms = await page.evaluate(() => window.feuilloir.run().keyToScreenMs);
    if (ms !== null) steps.push(ms);
  }
  // The same text chosen on the file input of a page that shows its input field.
  chosenFrames.push(await chosenFirstFrame(page));
  await page.close();
  // The same text chosen on a fresh page, once it shows its input field: no run before it has
  // touched the memory its image takes.
  const fresh = await browser.newPage();
  await fresh.goto(`${server.origin}/`);
  await fresh.waitForFunction(() => (window.feuilloir.run()?.firstFrameMs ?? null) !== null, null, { timeout: 120_000 });
  await fresh.waitForTimeout(300);
  freshFrames.push(await chosenFirstFrame(fresh));
  await fresh.close();
}
await browser.close();
server.close();

// Everything a first visit fetches: the page, its program, and what its service worker keeps.
const weights = fs.readdirSync(pageDirectory).filter((name) => fs.statSync(path.join(pageDirectory, name)).isFile())
  .map((name) => [name, zlib.gzipSync(fs.readFileSync(path.join(pageDirectory, name)), { level: 9 }).length]);
const weight = weights.reduce((sum, [, bytes]) => sum + bytes, 0);
const ms = (v) => `${v.toFixed(1)} ms`;
if (terminalFrames.length > 0) {
  console.log(`first page of ${path.basename(text)} in the terminal build: median ${ms(median(terminalFrames))}, ` +
    `${ms(Math.min(...terminalFrames))} to ${ms(Math.max(...terminalFrames))} (interleaved)`);
}
console.log(`first frame of ${path.basename(text)}: median ${ms(median(firstFrames))}, ` +
  `${ms(Math.min(...firstFrames))} to ${ms(Math.max(...firstFrames))} (${firstFrames.length} page loads)`);
console.log(`first frame of ${path.basename(text)} chosen on the file input: median ${ms(median(chosenFrames))}, ` +
  `${ms(Math.min(...chosenFrames))} to ${ms(Math.max(...chosenFrames))}`);
console.log(`first frame of ${path.basename(text)} chosen on the file input of a fresh page: median ${ms(median(freshFrames))}, ` +
  `${ms(Math.min(...freshFrames))} to ${ms(Math.max(...freshFrames))}`);
console.log(`key to screen, one-line steps: median ${ms(median(steps))}, at most ${ms(Math.max(...steps))} (${steps.length} steps)`);
console.log(`page weight, gzip -9: ${(weight / 1024).toFixed(1)} KB (${weights.map(([name, bytes]) =>
  `${name} ${(bytes / 1024).toFixed(1)}`).join(', ')})`);
