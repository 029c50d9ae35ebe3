// Files the instances and skins window tests feed the program: skin textures
// whose every texel has its own colour, and modpack archives (a real one and
// a hostile one), plus a reader for the archives the program writes.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import zlib from "node:zlib";

// ---- PNG -------------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA PNG of width x height whose pixel (x, y) is pixel(x, y) = [r, g, b, a]. */
export function png(width, height, pixel) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 4);
    for (let x = 0; x < width; x++) Buffer.from(pixel(x, y)).copy(row, 1 + x * 4);
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** The colour of texel (x, y): unique per texel, opaque. */
export function texel(x, y) {
  return [x * 4, y * 4, 128, 255];
}

/** True where a 64 x 64 texture holds the outer layer of body, arms and legs (left see-through here). */
function limbOverlay(x, y) {
  return (y >= 32 && y < 48) || (y >= 48 && (x < 16 || x >= 48));
}

/**
 * A skin texture: "classic" and "slim" are 64 x 64 with an opaque hat layer and
 * see-through limb overlays; "legacy" is 64 x 32.
 */
export function skinPng(form) {
  if (form === "legacy") return png(64, 32, texel);
  return png(64, 64, (x, y) => (limbOverlay(x, y) ? [0, 0, 0, 0] : texel(x, y)));
}

// ---- archives ----------------------------------------------------------------------

function python(script, ...args) {
  return execFileSync("python3", ["-c", script, ...args], { encoding: "utf8" });
}

const WRITE_ZIP = `
import json, sys, zipfile
path, entries = sys.argv[1], json.loads(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in entries:
        z.writestr(zipfile.ZipInfo(name), text)
`;

/** Writes a ZIP archive of [entry name, text] pairs, names taken as given (".." included). */
export function writeZip(path, entries) {
  python(WRITE_ZIP, path, JSON.stringify(entries));
}

const READ_ZIP = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([[i.filename, z.read(i).decode("utf-8", "replace")] for i in z.infolist()]))
`;

/** The entries of an archive in order: [name, text] pairs. */
export function readZip(path) {
  return JSON.parse(python(READ_ZIP, path));
}

/** A Modrinth modpack as a launcher would find one: index, mods and packs by address, override files. */
export function realModpack(path, fileHost) {
  const index = {
    formatVersion: 1,
    game: "minecraft",
    versionId: "3.1.0",
    name: "Window Pack",
    summary: "Fixture for the window tests",
    files: [
      {
        path: "mods/sodium-fabric-0.6.0.jar",
        hashes: { sha1: "0".repeat(40) },
        env: { client: "required", server: "unsupported" },
        downloads: [`http://${fileHost}/data/AANobbMI/versions/abc/sodium-fabric-0.6.0.jar`],
        fileSize: 1000,
      },
      {
        path: "resourcepacks/Faithful 32x.zip",
        hashes: { sha1: "1".repeat(40) },
        downloads: [`http://${fileHost}/data/FAITHFUL/versions/def/Faithful%2032x.zip`],
        fileSize: 2000,
      },
      { path: "config/ignored.json", hashes: {}, downloads: ["http://example.invalid/x"], fileSize: 1 },
    ],
    dependencies: { minecraft: "1.21.4", "fabric-loader": "0.16.9" },
  };
  writeZip(path, [
    ["modrinth.index.json", JSON.stringify(index, null, 2)],
    ["overrides/", ""],
    ["overrides/config/sodium-options.json", '{"quality":"fast"}'],
    ["overrides/options.txt", "renderDistance:12\n"],
    ["client-overrides/config/client.txt", "client only\n"],
  ]);
}

/** A modpack whose override entries try to climb out of the instance folder. */
export function hostileModpack(path) {
  writeZip(path, [
    ["modrinth.index.json", JSON.stringify({ name: "Hostile Pack", dependencies: { minecraft: "1.21.4" }, files: [] })],
    ["overrides/../../../escaped.txt", "climbed out\n"],
    ["overrides/config/../../../../escaped2.txt", "climbed out\n"],
    ["client-overrides/../escaped3.txt", "climbed out\n"],
    ["overrides/config/kept.txt", "inside\n"],
  ]);
}

export function writeBytes(path, bytes) {
  writeFileSync(path, bytes);
}
