// Colours of gradients as colorjs.io, CSS Color 4's own implementation by its
// editors, mixes them: reads a JSON array of gradients from standard input,
// each {"space": "srgb" | "oklab" | "oklch", "hue": "shorter" | "longer",
// "stops": [["#RRGGBB", place from 0 to 1], ...] in order of place, "at":
// [t, ...]}, and writes for each gradient the sRGB colour at each t as
// [red, green, blue] from 0 to 255, unrounded: the mix of the last stop at or
// before t with the next, in the gradient's space, brought into sRGB by CSS's
// gamut mapping.
import Color from "colorjs.io";
import { readFileSync } from "node:fs";

function colourAt(gradient, t) {
    const stops = gradient.stops;
    let i = 0;
    while (i + 1 < stops.length && stops[i + 1][1] <= t)
        ++i;
    let colour;
    if (i + 1 === stops.length) {
        colour = new Color(stops[i][0]);
    } else {
        const progress = (t - stops[i][1]) / (stops[i + 1][1] - stops[i][1]);
        const mix = Color.range(stops[i][0], stops[i + 1][0],
                                { space: gradient.space, hue: gradient.hue, outputSpace: "srgb" });
        colour = mix(progress);
    }
    const shown = colour.to("srgb").toGamut({ space: "srgb", method: "css" });
    return shown.coords.map(c => (c ?? 0) * 255);
}

const gradients = JSON.parse(readFileSync(0, "utf8"));
process.stdout.write(JSON.stringify(gradients.map(g => g.at.map(t => colourAt(g, t)))));
