// Prints the raw and compressed size of the main bundle after a build
// (Brotli is what the shell embeds; gzip for comparison).
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const GOAL_BYTES = 350 * 1000;
const dir = join(import.meta.dirname, "..", "dist", "assets");
const main = readdirSync(dir).find((name) => /^index-[\w-]{8}\.js$/.test(name));
if (!main) {
  console.error("bundle-size: no main bundle in dist/assets (run the build first)");
  process.exit(1);
}
const bytes = readFileSync(join(dir, main));
const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const gzip = gzipSync(bytes, { level: 9 }).length;
const kb = (n) => `${(n / 1000).toFixed(1)} KB`;
console.log(
  `main bundle ${main}: ${kb(bytes.length)} raw, ${kb(brotli)} brotli, ${kb(gzip)} gzip` +
    (bytes.length > GOAL_BYTES ? ` (over the ${kb(GOAL_BYTES)} goal)` : ""),
);
