// Prints the colour golden values of tests/core/cards/PosterLook_test.cpp, computed by colorjs.io
// from the light values of the card hues: each hue's OKLab coordinates, the tile fill (the hue
// mixed with black in OKLab: 30% on yellow, mint and cyan, 12% on the others) and the WCAG 2.1
// contrast of black and of white text on the hue.
//
//   node colour-goldens.mjs   (from the folder the peers' packages are installed in)

import Color from "colorjs.io";

const hues = {
  red: [255, 59, 48], orange: [255, 149, 0], yellow: [255, 204, 0], green: [52, 199, 89],
  mint: [0, 199, 190], teal: [48, 176, 199], cyan: [50, 173, 230], blue: [0, 122, 255],
  indigo: [88, 86, 214], purple: [175, 82, 222], pink: [255, 45, 85], brown: [162, 132, 94],
  gray: [142, 142, 147],
};
const black = new Color("srgb", [0, 0, 0]);
const white = new Color("srgb", [1, 1, 1]);
const f = (x) => (Object.is(x, -0) ? 0 : x).toFixed(6);

for (const [name, rgb] of Object.entries(hues)) {
  const c = new Color("srgb", rgb.map((v) => v / 255));
  const lab = c.to("oklab").coords;
  const black_ = ["yellow", "mint", "cyan"].includes(name) ? 0.3 : 0.12;
  const tile = c.mix(black, black_, { space: "oklab", outputSpace: "srgb" }).coords;
  const onBlack = c.contrast(black, "WCAG21");
  const onWhite = c.contrast(white, "WCAG21");
  console.log(`{"${name}", {${lab.map(f).join(", ")}}, ${black_.toFixed(2)}, {${tile.map(f).join(", ")}}, ` +
              `${onBlack.toFixed(4)}, ${onWhite.toFixed(4)}},`);
}
