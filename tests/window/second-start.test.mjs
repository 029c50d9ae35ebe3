// A second start of the program on a data folder that a running launcher holds: it brings that
// launcher's window to the front and ends with 0, over the session bus; without one, the folder's
// lock decides and it says so on standard error.  Either way it never touches the folder (an
// import of the first one runs on to its end, and an unfinished one is not swept), while a start on
// another data folder opens its own window beside it.  Whatever lies under the lock file's name (a
// FIFO, a folder, a link, another user's file), one launcher holds the folder and a second start
// ends at once; a start that cannot lock the folder at all says so and opens no window.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, lstatSync, readFileSync, readdirSync } from "node:fs";
import { chmod, chown, mkdir, rm, symlink, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  APP_IDENTIFIER,
  createWorld,
  isAlive,
  sleep,
  waitFor,
  windowProperty,
  windowsOf,
  xdotool,
} from "./harness.mjs";

const NO_BUS = { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/fenro-test-bus" };

const dataDir = (world) => path.join(world.dirs.data, ".fenroclient");

const FILES = 1500;

/** A modpack "Big Pack" of `files` override files "config/mod<i % 30>/file<i>.txt", each "<i>\n" + `filler`. */
function writeBigPack(pack, files, filler) {
  execFileSync("python3", [
    "-c",
    `import json, sys, zipfile
path, files, filler = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps({"name": "Big Pack", "dependencies": {"minecraft": "1.21.4"}}))
    for i in range(files):
        z.writestr(f"overrides/config/mod{i % 30}/file{i}.txt", f"{i}\\n" + filler)`,
    pack,
    String(files),
    filler,
  ]);
}

/** What an import of another launcher looks like while it runs: its staging folder, half written. */
async function plantRunningImport(world) {
  const staging = path.join(dataDir(world), "instances", ".import-still-running");
  await mkdir(path.join(staging, "config"), { recursive: true });
  await writeFile(path.join(staging, "config", "half.txt"), "half an import\n");
  return staging;
}

/**
 * The program's exit, or "still running" after `ms`, and whether a window of its own showed up
 * meanwhile.
 */
async function exitWithin(program, ms) {
  let ended = false;
  const exited = Promise.race([program.exited, sleep(ms).then(() => ({ code: "still running", signal: null }))]);
  exited.then(() => (ended = true));
  let windowShown = false;
  while (!ended) {
    if ((await windowsOf(program.pid)).length > 0) windowShown = true;
    await sleep(20);
  }
  return { ...(await exited), windowShown };
}

/** Asserts that the program ends with 0 within `ms` without a window of its own; answers its standard error. */
async function endsWithoutWindow(program, ms) {
  const { code, signal, windowShown } = await exitWithin(program, ms);
  assert.equal(signal, null);
  assert.equal(code, 0, program.output().stderr);
  assert.equal(windowShown, false);
  return program.output().stderr;
}

async function soleWindow(pid) {
  const [window] = await waitFor(async () => {
    const found = await windowsOf(pid);
    return found.length ? found : null;
  }, "the window to appear", 30000, 100);
  return window;
}

describe("a second start with a session bus", () => {
  let world;
  let app;
  let window;
  before(async () => {
    world = await createWorld();
    app = await world.startApp();
    window = await soleWindow(app.pid);
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  test("brings the running window to the front, ends with 0 and leaves the running import alone", async () => {
    // A pack big enough that its import is still being written when the second start comes.
    const pack = path.join(world.scratch, "big.mrpack");
    const filler = "key.value=" + "0123456789abcdef".repeat(3000) + "\n";
    writeBigPack(pack, FILES, filler);
    const planted = await plantRunningImport(world);

    const state = () => windowProperty(window, "_NET_WM_STATE");
    assert.equal((await app.call("plugin:window|minimize", { label: "main" })).ok, true);
    await waitFor(async () => /HIDDEN/.test(await state()), "the window to be minimized", 5000);

    const instances = path.join(dataDir(world), "instances");
    const importing = app.call("import_mrpack", { filePath: pack }, 120000);
    await waitFor(
      () => readdirSync(instances).some((name) => name.startsWith(".import-") && name !== path.basename(planted)),
      "the import to begin writing",
      20000,
      5,
    );
    const second = world.spawnProgram();
    assert.equal(await endsWithoutWindow(second, 20000), "");

    // The first window is back and has the focus.
    await waitFor(async () => !/HIDDEN/.test(await state()), "the window to come back", 10000);
    await waitFor(async () => (await xdotool("getactivewindow")) === window, "the window to be active", 10000);

    // The import runs on to its end, every file in place; the unfinished one was not swept.
    const reply = await importing;
    assert.equal(reply.ok, true, JSON.stringify(reply));
    const profile = reply.value;
    assert.equal(profile.name, "Big Pack");
    const config = path.join(instances, profile.id, "config");
    assert.equal(readFileSync(path.join(config, "mod7", "file1237.txt"), "utf8"), `1237\n${filler}`);
    let files = 0;
    for (const folder of readdirSync(config)) files += readdirSync(path.join(config, folder)).length;
    assert.equal(files, FILES);
    assert.equal(readFileSync(path.join(planted, "config", "half.txt"), "utf8"), "half an import\n");

    // The first one goes on as before.
    assert.ok(isAlive(app.pid));
    const profiles = await app.call("get_profiles", {});
    assert.ok(profiles.value.some((p) => p.id === profile.id));
  });

  test("a start on another data folder opens a window of its own", async () => {
    const other = await createWorld();
    try {
      const program = other.spawnProgram();
      const ownWindow = await soleWindow(program.pid);
      assert.notEqual(ownWindow, window);
      assert.ok(isAlive(app.pid));
    } finally {
      await other.cleanup();
    }
  });
});

describe("a second start without a session bus", () => {
  let world;
  before(async () => {
    world = await createWorld();
  });
  after(async () => {
    await world?.cleanup();
  });

  test("the lock file decides: the second says so on standard error and ends", async () => {
    const first = world.spawnProgram([], NO_BUS);
    const window = await soleWindow(first.pid);
    const lockFile = path.join(dataDir(world), "launcher.lock");
    assert.equal(readFileSync(lockFile, "utf8").trim(), String(first.pid));
    const planted = await plantRunningImport(world);

    const second = world.spawnProgram([], NO_BUS);
    assert.match(
      await endsWithoutWindow(second, 20000),
      new RegExp(`FenroClient is already running with the data folder .*\\.fenroclient \\(process ${first.pid}\\)`),
    );
    assert.ok(existsSync(path.join(planted, "config", "half.txt")), "the second start swept the first one's import");
    assert.ok(isAlive(first.pid));
    assert.deepEqual(await windowsOf(first.pid), [window]);

    // Once the first has ended, a start takes the folder (and sweeps what is left over).
    first.child.kill("SIGTERM");
    await first.exited;
    const third = world.spawnProgram([], NO_BUS);
    await soleWindow(third.pid);
    await waitFor(() => !existsSync(planted), "the leftover import to be swept", 10000);
    assert.equal(readFileSync(lockFile, "utf8").trim(), String(third.pid));
  });
});

// Root writes every file whatever its mode: run as root, the program goes without the capabilities
// that let it, so that another user's file is one it cannot write, as for anybody else.
const AS_ANY_USER = process.getuid() === 0 ? ["setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"] : [];
const NOBODY = 65534;

/** What may lie under the lock file's name, and whether the launcher holding the folder puts its own file there. */
const STRAYS = [
  { what: "a FIFO", plant: async (lock) => execFileSync("mkfifo", [lock]), replaced: true },
  { what: "an empty folder", plant: (lock) => mkdir(lock), replaced: true },
  {
    what: "a folder with a file in it",
    plant: async (lock) => {
      await mkdir(lock);
      await writeFile(path.join(lock, "note.txt"), "kept\n");
    },
    replaced: false,
  },
  {
    what: "a link to a file outside the data folder",
    plant: async (lock, outside) => {
      const target = path.join(outside, "target");
      if (!existsSync(target)) await writeFile(target, "outside\n");
      await symlink(target, lock);
    },
    replaced: true,
  },
  { what: "a link to nothing", plant: (lock, outside) => symlink(path.join(outside, "missing"), lock), replaced: true },
  {
    what: "a file the user cannot write, left by a start that has ended",
    plant: async (lock) => {
      await writeFile(lock, `${spawnSync("true").pid}\n`);
      if (process.getuid() === 0) await chown(lock, NOBODY, NOBODY);
      else await chmod(lock, 0o444);
    },
    replaced: true,
  },
];

describe("a lock file of another kind", () => {
  for (const stray of STRAYS) {
    test(`${stray.what}: of two starts at once one holds the folder, and a later start brings it forward`, async () => {
      const world = await createWorld();
      try {
        const folder = dataDir(world);
        const outside = path.join(world.scratch, "outside");
        const lock = path.join(folder, "launcher.lock");
        await mkdir(folder, { recursive: true });
        await mkdir(outside);
        await stray.plant(lock, outside);

        const starts = [0, 1].map(() => world.spawnProgram([], {}, { through: AS_ANY_USER }));
        const first = await waitFor(
          async () => {
            for (const start of starts) if ((await windowsOf(start.pid)).length > 0) return start;
            return null;
          },
          "one of the starts to show its window",
          30000,
          100,
        );
        await endsWithoutWindow(starts.find((start) => start !== first), 20000);
        const window = await soleWindow(first.pid);
        if (stray.replaced) {
          assert.ok(lstatSync(lock).isFile());
          assert.equal(readFileSync(lock, "utf8"), `${first.pid}\n`);
        } else {
          assert.equal(readFileSync(path.join(lock, "note.txt"), "utf8"), "kept\n");
        }

        // The same kind of thing, put there while the first runs.
        if (stray.replaced) {
          await rm(lock);
          await stray.plant(lock, outside);
        }
        const state = () => windowProperty(window, "_NET_WM_STATE");
        await xdotool("windowminimize", window);
        await waitFor(async () => /HIDDEN/.test(await state()), "the window to be minimized", 5000);
        const second = world.spawnProgram([], {}, { through: AS_ANY_USER });
        assert.equal(await endsWithoutWindow(second, 10000), "");
        await waitFor(async () => !/HIDDEN/.test(await state()), "the window to come back", 10000);
        await waitFor(async () => (await xdotool("getactivewindow")) === window, "the window to be active", 10000);
        assert.ok(isAlive(first.pid));
        assert.deepEqual(await windowsOf(first.pid), [window]);

        // Nothing outside the data folder was made or changed through a link.
        if (existsSync(path.join(outside, "target"))) {
          assert.deepEqual(readdirSync(outside), ["target"]);
          assert.equal(readFileSync(path.join(outside, "target"), "utf8"), "outside\n");
        } else {
          assert.deepEqual(readdirSync(outside), []);
        }
      } finally {
        await world.cleanup();
      }
    });
  }

  test("without a session bus, a start facing a FIFO says so and ends", async () => {
    const world = await createWorld();
    try {
      const first = world.spawnProgram([], NO_BUS);
      const window = await soleWindow(first.pid);
      const lock = path.join(dataDir(world), "launcher.lock");
      await rm(lock);
      execFileSync("mkfifo", [lock]);

      const second = world.spawnProgram([], NO_BUS);
      assert.match(
        await endsWithoutWindow(second, 10000),
        /^FenroClient is already running with the data folder .*\.fenroclient; this start ends here\n$/,
      );
      assert.ok(isAlive(first.pid));
      assert.deepEqual(await windowsOf(first.pid), [window]);
    } finally {
      await world.cleanup();
    }
  });
});

test("a start that cannot lock the data folder says so on standard error and in the log, and opens no window", async () => {
  const world = await createWorld();
  try {
    // A file where the folder should be.
    const folder = dataDir(world);
    await writeFile(folder, "not a folder\n");
    const error = "Not a directory (os error 20)";
    assert.equal(
      await endsWithoutWindow(world.spawnProgram(), 20000),
      `FenroClient cannot lock the data folder ${folder} (${error}); this start ends here\n`,
    );
    const log = readFileSync(path.join(world.dirs.state, APP_IDENTIFIER, "logs", "fenroclient.log"), "utf8");
    assert.ok(log.includes(`The data folder ${folder} cannot be locked (${error}); this start ends here`), log);
    assert.equal(readFileSync(folder, "utf8"), "not a folder\n");
  } finally {
    await world.cleanup();
  }
});
