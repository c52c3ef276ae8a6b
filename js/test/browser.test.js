// The browser entry in headless Chromium, driven through ChromeDriver's WebDriver interface, on
// a page served from this machine's loopback address. Skipped where Chromium is not installed,
// unless TESSEVAR_REQUIRE_BROWSER is set (as js/ci.sh sets it).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { delimiter, extname, join, normalize as normalizePath } from 'node:path';
import { after, before, test } from 'node:test';

import { root } from './support.js';

function onPath(name) {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    try {
      accessSync(join(folder, name), constants.X_OK);
      return join(folder, name);
    } catch {
      // not in this folder
    }
  }
  return null;
}

const chromium = process.env.TESSEVAR_CHROMIUM || onPath('chromium') || onPath('chromium-browser');
const chromedriver = process.env.TESSEVAR_CHROMEDRIVER || onPath('chromedriver');
const missing =
  chromium && chromedriver ? false : 'chromium and chromedriver are not installed (apt-get install chromium chromium-driver)';
if (missing && process.env.TESSEVAR_REQUIRE_BROWSER) {
  throw new Error(missing);
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain' };

let server;
let driver;
let driverUrl;

function listening(what) {
  return new Promise((resolve) => what.listen(0, '127.0.0.1', () => resolve(what.address().port)));
}

async function webdriver(method, path, body) {
  const response = await fetch(driverUrl + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) {
    throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  }
  return answer.value;
}

before(async () => {
  if (missing) return;
  // The repository's js/ and examples/ folders, nothing above them.
  server = createServer((request, response) => {
    const path = normalizePath(decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
    if (!/^\/(js|examples)\//.test(path)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(root, path));
      response.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  const port = await listening(server);
  server.pageUrl = `http://127.0.0.1:${port}/js/test/browser/index.html`;

  // A port for ChromeDriver that nothing else holds now.
  const probe = createServer();
  const driverPort = await listening(probe);
  await new Promise((resolve) => probe.close(resolve));
  driver = spawn(chromedriver, [`--port=${driverPort}`], { stdio: 'ignore' });
  driverUrl = `http://127.0.0.1:${driverPort}`;
  for (let tries = 0; ; ++tries) {
    try {
      if ((await webdriver('GET', '/status')).ready) break;
    } catch (error) {
      if (tries > 100) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
});

after(async () => {
  driver?.kill();
  server?.close();
});

test('the browser entry in headless Chromium', { skip: missing, timeout: 120_000 }, async () => {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  // Chromium refuses to start as root with its sandbox on; the users of the package are not root.
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  const session = await webdriver('POST', '/session', {
    capabilities: { alwaysMatch: { 'goog:chromeOptions': { binary: chromium, args } } },
  });
  try {
    await webdriver('POST', `/session/${session.sessionId}/url`, { url: server.pageUrl });
    const result = await webdriver('POST', `/session/${session.sessionId}/execute/async`, {
      script: 'arguments[arguments.length - 1](window.tessevarResult)',
      args: [],
    });
    assert.deepEqual(result, {
      moduleKind: 'simd',
      line: 'hey dood, how r you.',
      bytesKind: 'Uint8Array',
      sampleMatches: true,
      sizesThatDiffer: [],
    });
  } finally {
    await webdriver('DELETE', `/session/${session.sessionId}`);
  }
});
