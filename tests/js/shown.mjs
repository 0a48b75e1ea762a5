// What a destination shows of markup, read by its own parser: BBCode by
// @bbob/parser, as a forum that takes the tags b, i, u, s, color, url and img
// draws it (bbob's own HTML preset: a link in a browser's link colour,
// underlined, a picture left out); MFM by mfm-js, as Misskey draws a note.
//
// Reads one JSON object from standard input, {"form": "bbcode" or "mfm",
// "texts": [...]}, and writes a JSON array with, for each text, what shows:
// each character (a grapheme cluster) other than a blank as "c RRGGBB flags"
// ("-" for no colour of its own; flags among b, i, u, s, or "-"), and "\n"
// for a line break.
import { parse as parseBBCode } from '@bbob/parser';
import { parse as parseMfm } from 'mfm-js';
import Color from 'colorjs.io';
import { readFileSync } from 'node:fs';

const Tags = ['b', 'i', 'u', 's', 'color', 'url', 'img'];

// CSS colour values as a browser takes them for text, read by colorjs.io:
// hex colours of 3, 4, 6 or 8 digits and the named colours; other notations
// (rgb(), hsl()) are none that the markup of these forms can hold.
function cssColour(value) {
  if (typeof value !== 'string') return null;
  const v = value.trim();
  if (!/^(#[0-9a-f]+|[a-z]+)$/i.test(v)) return null;
  let colour;
  try {
    colour = new Color(v).to('srgb');
  } catch {
    return null;
  }
  if (colour.alpha === 0 && v.toLowerCase() === 'transparent') return null;
  return colour.coords
    .map((c) => Math.round(c * 255).toString(16).padStart(2, '0'))
    .join('')
    .toUpperCase();
}

const segmenter = new Intl.Segmenter('ja', { granularity: 'grapheme' });

class Shown {
  constructor() {
    this.out = [];
    this.afterCr = false;
  }
  // CR LF, a lone CR and a lone LF each end a line, also where the parser
  // split CR LF between two of its texts.
  text(text, style) {
    for (const { segment: c } of segmenter.segment(text)) {
      const lf = c === '\n' && this.afterCr;
      this.afterCr = c === '\r';
      if (lf) continue;
      if (c === '\r' || c === '\n' || c === '\r\n') this.out.push('\n');
      else if (!/^\s+$/.test(c)) this.out.push(`${c} ${style.colour ?? '-'} ${flags(style)}`);
    }
  }
  // A block begins and ends its own line.
  endLine() {
    this.afterCr = false;
    if (this.out.length && this.out[this.out.length - 1] !== '\n') this.out.push('\n');
  }
}

function flags(style) {
  const f = ['b', 'i', 'u', 's'].filter((k) => style[k]).join('');
  return f || '-';
}

// The attribute that carries a tag's value, as bbob's plugin helper finds it.
function uniqueAttr(attrs) {
  return Object.keys(attrs || {}).reduce((res, key) => (attrs[key] === key ? attrs[key] : null), null);
}

function drawBBCode(nodes, style, shown) {
  for (const node of nodes) {
    if (typeof node === 'string') {
      shown.text(node, style);
      continue;
    }
    const tag = node.tag.toLowerCase();
    const inner = { ...style };
    if (tag === 'img') continue;
    if (tag === 'b') inner.b = true;
    else if (tag === 'i') inner.i = true;
    else if (tag === 'u') inner.u = true;
    else if (tag === 's') inner.s = true;
    else if (tag === 'url') {
      inner.colour = '0000EE';
      inner.u = true;
    } else if (tag === 'color') {
      const colour = cssColour(uniqueAttr(node.attrs));
      if (colour) inner.colour = colour;
    }
    drawBBCode(node.content || [], inner, shown);
  }
}

// The functions Misskey draws; any other is drawn as it was written.
const Functions = ['tada', 'jelly', 'twitch', 'shake', 'spin', 'jump', 'bounce', 'flip', 'x2',
  'x3', 'x4', 'font', 'blur', 'rainbow', 'sparkle', 'rotate', 'position', 'scale', 'fg', 'bg',
  'border', 'ruby', 'unixtime', 'clickable', 'crop'];

// Misskey's colour of an fg function: three to six digits, else red.
function fgColour(args, around) {
  const c = args.color;
  if (typeof c !== 'string' || !/^[0-9a-f]{3,6}$/i.test(c)) return 'FF0000';
  if (c.length === 5) return around;
  return cssColour('#' + c);
}

function drawMfm(nodes, style, shown) {
  for (const node of nodes) {
    const inner = { ...style };
    switch (node.type) {
      case 'text':
        shown.text(node.props.text, style);
        break;
      case 'bold':
        inner.b = true;
        drawMfm(node.children, inner, shown);
        break;
      case 'italic':
        inner.i = true;
        drawMfm(node.children, inner, shown);
        break;
      case 'strike':
        inner.s = true;
        drawMfm(node.children, inner, shown);
        break;
      case 'small':
      case 'plain':
        drawMfm(node.children, inner, shown);
        break;
      case 'center':
      case 'quote':
        shown.endLine();
        drawMfm(node.children, inner, shown);
        shown.endLine();
        break;
      case 'fn':
        if (!Functions.includes(node.props.name)) {
          shown.text('$[' + node.props.name, style);
          drawMfm(node.children, inner, shown);
          shown.text(']', style);
          break;
        }
        if (node.props.name === 'fg') inner.colour = fgColour(node.props.args, style.colour);
        drawMfm(node.children, inner, shown);
        break;
      // Mentions, hashtags and links in Misskey's own colour of links, which
      // is none of the note's.
      case 'mention':
        shown.text(node.props.acct, { ...style, colour: null });
        break;
      case 'hashtag':
        shown.text('#' + node.props.hashtag, { ...style, colour: null });
        break;
      case 'url':
        shown.text(node.props.url, { ...style, colour: null });
        break;
      case 'link':
        drawMfm(node.children, { ...style, colour: null }, shown);
        break;
      case 'emojiCode':
        shown.text(':' + node.props.name + ':', style);
        break;
      case 'unicodeEmoji':
        shown.text(node.props.emoji, style);
        break;
      case 'inlineCode':
        shown.text(node.props.code, style);
        break;
      case 'mathInline':
        shown.text(node.props.formula, style);
        break;
      case 'blockCode':
        shown.endLine();
        shown.text(node.props.code, style);
        shown.endLine();
        break;
      case 'mathBlock':
        shown.endLine();
        shown.text(node.props.formula, style);
        shown.endLine();
        break;
      case 'search':
        shown.endLine();
        shown.text(node.props.content, style);
        shown.endLine();
        break;
      default:
        throw new Error('an MFM node unknown to the test: ' + node.type);
    }
  }
}

const input = JSON.parse(readFileSync(0, 'utf8'));
const result = input.texts.map((text) => {
  const shown = new Shown();
  if (input.form === 'bbcode') drawBBCode(parseBBCode(text, { onlyAllowTags: Tags }), {}, shown);
  else drawMfm(parseMfm(text), {}, shown);
  return shown.out;
});
process.stdout.write(JSON.stringify(result));
