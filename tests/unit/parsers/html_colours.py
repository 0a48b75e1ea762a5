#!/usr/bin/python3
"""What a browser shows of an HTML document, in colours.

Reads the document from standard input as bytes and parses it with html5lib,
the WHATWG parsing algorithm that browsers follow. With an encoding as the
first argument, the bytes are in that encoding; without, html5lib finds it as
a browser does (a <meta charset> among the first bytes, or its default).
Writes one line of JSON for each piece of the body, in order:
["text", "RRGGBB" or null] for characters, their colour that of the nearest
font color or style="color:..." around them; ["br"] for a line break.
"""
import json
import re
import sys

import html5lib

STYLE_COLOUR = re.compile(r"(?:^|;)\s*color\s*:\s*([^;]+)", re.IGNORECASE)


def normalised(value):
    value = value.strip()
    if re.fullmatch(r"#?[0-9A-Fa-f]{6}", value):
        return value.lstrip("#").upper()
    if re.fullmatch(r"#[0-9A-Fa-f]{3}", value):
        return "".join(c * 2 for c in value[1:]).upper()
    return value


def colour_of(element, around):
    if element.get("color"):
        return normalised(element.get("color"))
    style = STYLE_COLOUR.search(element.get("style") or "")
    if style:
        return normalised(style.group(1))
    return around


def walk(element, around, out):
    colour = colour_of(element, around)
    if element.text:
        out.append([element.text, colour])
    for child in element:
        if child.tag.rsplit("}", 1)[-1] == "br":
            out.append(["br"])
        else:
            walk(child, colour, out)
        if child.tail:
            out.append([child.tail, colour])


def main():
    data = sys.stdin.buffer.read()
    options = {"transport_encoding": sys.argv[1]} if len(sys.argv) > 1 else {}
    document = html5lib.parse(data, **options)
    out = []
    walk(document.find("{http://www.w3.org/1999/xhtml}body"), None, out)
    for piece in out:
        print(json.dumps(piece, ensure_ascii=False))


if __name__ == "__main__":
    main()
