// What a browser shows of HTML pages: Debian's chromium, headless, renders
// each page in a frame of one page of our own and tells, for each, every
// character it draws, in order, as "c RRGGBB flags" (its computed colour;
// flags among b, i, u, s, or "-"), and "\n" for each line from one to the
// next; blanks are left out. A character is a grapheme cluster.
//
// Reads a JSON array of pages (each the text of an HTML file) from standard
// input and writes a JSON array of what each shows. The chromium to run is
// the first argument.
import { readFileSync } from 'node:fs';

import { chromiumOut } from './chromium.mjs';

const chromium = process.argv[2] || 'chromium';
const pages = JSON.parse(readFileSync(0, 'utf8'));

// Runs in the page: walks each frame's text in document order, and leaves
// what each shows in out.
function measure() {
  const LineHeight = 20;
  const segmenter = new Intl.Segmenter('ja', { granularity: 'grapheme' });
  const results = [];
  for (const frame of document.querySelectorAll('iframe')) {
    const doc = frame.contentDocument;
    const out = [];
    let lastTop = null;
    const walker = doc.createTreeWalker(doc.documentElement, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const style = doc.defaultView.getComputedStyle(node.parentElement);
      for (const { segment: c, index } of segmenter.segment(node.data)) {
        const range = doc.createRange();
        range.setStart(node, index);
        range.setEnd(node, index + c.length);
        const rects = [...range.getClientRects()].filter((r) => r.width > 0 || r.height > 0);
        if (!rects.length || /^\s+$/.test(c)) continue;
        const top = rects[0].top;
        if (lastTop !== null && top > lastTop + LineHeight / 2) {
          const lines = Math.max(1, Math.round((top - lastTop) / LineHeight));
          for (let i = 0; i < lines; ++i) out.push('\n');
        }
        if (lastTop === null || top > lastTop + LineHeight / 2) lastTop = top;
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
  return results;
}

// Every line of a page as high as the next, so that the lines between two
// characters can be counted; the frame wide enough that no line wraps.
const LineStyle = '<style>html { line-height: 20px; font-size: 16px }</style>';
const attribute = (text) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const frames = pages
  .map((p) => `<iframe style="width:30000px;height:30000px" srcdoc="${attribute(LineStyle + p)}"></iframe>`)
  .join('');
process.stdout.write(JSON.stringify(chromiumOut(chromium, frames, `const out = (${measure.toString()})();`)));
