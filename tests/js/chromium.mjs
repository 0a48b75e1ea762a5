// Debian's chromium, headless, on one page of our own: the page's body, then,
// once the page has loaded, a script that leaves a value in `out`; the value
// that chromium left, as JSON. The one way the tests run a browser.
//
// As a module: chromiumOut(chromium, body, script). As a program: reads
// {"body": …, "script": …} as JSON from standard input and writes the value;
// the chromium to run is the first argument.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export function chromiumOut(chromium, body, script) {
  // The value as base64 of its UTF-8 in an attribute, which the dumped DOM
  // keeps whole whatever it holds.
  const leave =
    "document.documentElement.setAttribute('data-out', " +
    'btoa(unescape(encodeURIComponent(JSON.stringify(out)))));';
  const page =
    '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>' +
    body +
    `<script>window.addEventListener('load', () => {\n${script}\n${leave}\n});</script>` +
    '</body></html>';
  const dir = mkdtempSync(join(tmpdir(), 'quorvane-chromium-'));
  try {
    const file = join(dir, 'page.html');
    writeFileSync(file, page);
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${join(dir, 'profile')}`,
      '--virtual-time-budget=10000', '--dump-dom', pathToFileURL(file).href];
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    const dom = execFileSync(chromium, args,
      { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'ignore'] });
    const m = /data-out="([A-Za-z0-9+/=]*)"/.exec(dom);
    if (!m) throw new Error('chromium left no value');
    return JSON.parse(Buffer.from(m[1], 'base64').toString('utf8'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const { body, script } = JSON.parse(readFileSync(0, 'utf8'));
  process.stdout.write(JSON.stringify(chromiumOut(process.argv[2] || 'chromium', body, script)));
}
