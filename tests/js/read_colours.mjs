// What a forum and Misskey show of BBCode and MFM, in colours: reads a JSON
// array of {"form": "bbcode" | "mfm", "text": ...} from standard input and
// writes for each the text that shows, in pieces [text, "RRGGBB" or null].
// BBCode is read by @bbob/parser, whose [color]
// becomes a CSS colour as its HTML presets write it; MFM by mfm-js,
// Misskey's own parser, whose $[fg.color=...] Misskey shows as color: #...
// when the value is three to six hexadecimal digits, red otherwise. Each CSS
// colour is read by colorjs.io.
import { parse as parseBBCode } from "@bbob/parser";
import * as mfm from "mfm-js";
import Color from "colorjs.io";
import { readFileSync } from "node:fs";

function cssColour(value) {
    const rgb = new Color(value).to("srgb").coords;
    return rgb.map(c => Math.round(c * 255).toString(16).padStart(2, "0")).join("").toUpperCase();
}

function characters(text, colour, out) {
    out.push([text, colour]);
}

function bbcode(nodes, colour, out) {
    for (const node of nodes) {
        if (typeof node === "string") {
            characters(node, colour, out);
        } else {
            const own = node.tag === "color" ? cssColour(Object.values(node.attrs ?? {})[0]) : colour;
            bbcode(node.content ?? [], own, out);
        }
    }
}

function misskeyColour(value) {
    return cssColour("#" + (typeof value === "string" && /^[0-9a-f]{3,6}$/i.test(value) ? value : "f00"));
}

function mfmNodes(nodes, colour, out) {
    for (const node of nodes) {
        if (node.type === "text") {
            characters(node.props.text, colour, out);
        } else if (node.type === "unicodeEmoji") {
            characters(node.props.emoji, colour, out);
        } else {
            const own = node.type === "fn" && node.props.name === "fg"
                ? misskeyColour(node.props.args.color) : colour;
            mfmNodes(node.children ?? [], own, out);
        }
    }
}

const texts = JSON.parse(readFileSync(0, "utf8"));
process.stdout.write(JSON.stringify(texts.map(({ form, text }) => {
    const out = [];
    if (form === "bbcode")
        bbcode(parseBBCode(text), null, out);
    else
        mfmNodes(mfm.parse(text), null, out);
    return out;
})));
