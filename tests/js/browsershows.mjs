// What a browser shows of HTML pages: Debian's chromium, headless, renders
// each page in a frame of one page of our own and tells, for each, every
// character it draws, in order, as "c RRGGBB flags" (its computed colour;
// flags among b, i, u, s, or "-"), and "\n" where a new line begins; blanks
// are left out. The lines are the lines of a page wide enough that nothing
// wraps.
//
// Reads a JSON array of pages (each the text of an HTML file) from standard
// input and writes a JSON array of what each shows. The chromium to run is
// the first argument.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const chromium = process.argv[2] || 'chromium';
const pages = JSON.parse(readFileSync(0, 'utf8'));

// Runs in the page: walks each frame's text in document order.
function measure() {
  const results = [];
  for (const frame of document.querySelectorAll('iframe')) {
    const doc = frame.contentDocument;
    const out = [];
    let lastBottom = null;
    const walker = doc.createTreeWalker(doc.documentElement, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const style = doc.defaultView.getComputedStyle(node.parentElement);
      const text = node.data;
      for (let i = 0; i < text.length; ) {
        const code = text.codePointAt(i);
        const length = code > 0xffff ? 2 : 1;
        const range = doc.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + length);
        const rects = [...range.getClientRects()].filter((r) => r.width > 0 || r.height > 0);
        const c = text.substr(i, length);
        i += length;
        if (!rects.length || /\s/.test(c)) continue;
        const rect = rects[0];
        if (lastBottom !== null && rect.top >= lastBottom - 1) out.push('\n');
        if (lastBottom === null || rect.top >= lastBottom - 1) lastBottom = rect.bottom;
        else lastBottom = Math.max(lastBottom, rect.bottom);
        const m = /rgba?\((\d+), (\d+), (\d+)/.exec(style.color);
        const colour = [m[1], m[2], m[3]]
          .map((v) => Number(v).toString(16).padStart(2, '0'))
          .join('')
          .toUpperCase();
        const decoration = style.textDecorationLine;
        let flags = '';
        if (Number(style.fontWeight) >= 600) flags += 'b';
        if (style.fontStyle === 'italic') flags += 'i';
        if (decoration.includes('underline')) flags += 'u';
        if (decoration.includes('line-through')) flags += 's';
        out.push(`${c} ${colour} ${flags || '-'}`);
      }
    }
    results.push(out);
  }
  const pre = document.createElement('pre');
  pre.id = 'shown';
  pre.textContent = JSON.stringify(results);
  document.body.append(pre);
}

const attribute = (text) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const page =
  '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>' +
  pages
    .map((p) => `<iframe style="width:30000px;height:3000px" srcdoc="${attribute(p)}"></iframe>`)
    .join('') +
  `<script>window.addEventListener('load', ${measure.toString()});</script></body></html>`;

const dir = mkdtempSync(join(tmpdir(), 'quorvane-chromium-'));
try {
  const file = join(dir, 'pages.html');
  writeFileSync(file, page);
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${join(dir, 'profile')}`,
    '--virtual-time-budget=10000', '--dump-dom', `file://${file}`];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const dom = execFileSync(chromium, args, { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'ignore'] });
  const m = /<pre id="shown">([\s\S]*?)<\/pre>/.exec(dom);
  if (!m) throw new Error('chromium showed no result');
  const json = m[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
  process.stdout.write(json);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
