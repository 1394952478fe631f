// The README's picture of the page: the sample LISEZMOI.TXT a page down in the scroll view, the
// top of a laptop's window.
//
//   node page_picture.mjs PAGE_DIRECTORY SAMPLES_DIRECTORY OUTPUT.png
import { launchChromium, servePage } from './browser.mjs';

const [pageDirectory, samples, output] = process.argv.slice(2);
if (!pageDirectory || !samples || !output) {
  console.error('usage: node page_picture.mjs PAGE_DIRECTORY SAMPLES_DIRECTORY OUTPUT.png');
  process.exit(2);
}
const server = await servePage(pageDirectory, samples);
const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1280, height: 560 } });
await page.goto(`${server.origin}/?fichier=LISEZMOI.TXT`);
await page.waitForFunction(() => window.feuilloir.screen() !== null);
await page.keyboard.press('PageDown');
await page.waitForFunction(() => window.feuilloir.run().keyToScreenMs !== null);
await page.evaluate(() => window.feuilloir.holdBlink(true));
await page.screenshot({ path: output });
await browser.close();
server.close();
