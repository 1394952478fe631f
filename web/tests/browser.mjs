// What the page's tests and figures share: a local server of the page and of a directory of
// texts, and Debian's chromium, headless, driven by playwright-core.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

// Serves the page's files, then those of `texts`, on 127.0.0.1; resolves to its origin.
export async function servePage(pageDirectory, texts) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
    '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname.slice(1)) || 'index.html';
    const file = name.includes('..') ? undefined : [pageDirectory, texts].map((d) => path.join(d, name))
      .find((f) => fs.existsSync(f) && fs.statSync(f).isFile());
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': fs.statSync(file).size });
    fs.createReadStream(file, { highWaterMark: 1 << 20 }).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Chromium from FEUILLOIR_CHROMIUM, or the first on PATH.
function chromiumPath() {
  if (process.env.FEUILLOIR_CHROMIUM) return process.env.FEUILLOIR_CHROMIUM;
  for (const directory of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(directory, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium is not on PATH (set FEUILLOIR_CHROMIUM to its path)');
}

export function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath(),
    // Run as root, chromium cannot sandbox itself: playwright then passes --no-sandbox.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
