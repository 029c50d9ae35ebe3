// The main window as the window manager and the screen see it, and how the program ends.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmod, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import {
  APP_IDENTIFIER,
  PROGRAM,
  createWorld,
  frameExtents,
  geometry,
  minimumSize,
  screenshotRgb,
  sleep,
  waitFor,
  windowProperty,
  windowsOf,
  xdotool,
} from "./harness.mjs";

const SCREEN = { width: 1920, height: 1080 };

/** The one window of a directly started program, once it is mapped. */
async function soleWindow(program) {
  await waitFor(async () => (await windowsOf(program.pid)).length > 0, "the window to appear", 30000, 100);
  await sleep(500); // a second window would show up by now
  const windows = await windowsOf(program.pid);
  assert.equal(windows.length, 1, `visible windows: ${windows.join(", ")}`);
  return windows[0];
}

describe("the main window", () => {
  let world;
  before(async () => {
    world = await createWorld();
  });
  after(async () => {
    await world.cleanup();
  });

  test("one undecorated window of 1200 x 750, centred, that cannot be made smaller than 900 x 600", async () => {
    const program = world.spawnProgram();
    const window = await soleWindow(program);

    const placed = await geometry(window);
    assert.deepEqual(placed, {
      x: (SCREEN.width - 1200) / 2,
      y: (SCREEN.height - 750) / 2,
      width: 1200,
      height: 750,
    });
    // openbox draws no frame around it: no border, no title bar.
    assert.deepEqual(await frameExtents(window), [0, 0, 0, 0]);

    assert.deepEqual(await minimumSize(window), { width: 900, height: 600 });
    await xdotool("windowsize", window, 500, 400);
    await sleep(500);
    const shrunk = await geometry(window);
    assert.ok(shrunk.width >= 900 && shrunk.height >= 600, `resized to ${shrunk.width} x ${shrunk.height}`);
    await xdotool("windowsize", window, 1000, 700);
    await waitFor(async () => (await geometry(window)).width === 1000, "a resize above the minimum", 5000);

    // Closing it through the window manager (openbox's Alt+F4) ends the program with status 0.
    await xdotool("windowactivate", "--sync", window);
    await xdotool("key", "--clearmodifiers", "alt+F4");
    const { code, signal } = await Promise.race([
      program.exited,
      sleep(20000).then(() => ({ code: "still running", signal: null })),
    ]);
    assert.equal(signal, null);
    assert.equal(code, 0, program.output().stderr);
  });

  test("the window tells the desktop who it is: its class, its name and its icon", async () => {
    const program = world.spawnProgram();
    const window = await soleWindow(program);
    // The class names the desktop entry's file (the identifier) and its StartupWMClass.
    assert.equal(await windowProperty(window, "WM_CLASS"), `WM_CLASS(STRING) = "${APP_IDENTIFIER}", "FenroClient"`);
    assert.equal(await windowProperty(window, "_NET_WM_NAME"), '_NET_WM_NAME(UTF8_STRING) = "FenroClient"');

    // The icon as numbers: width, height, then one ARGB value a pixel, rows top to bottom.
    const { stdout } = await promisify(execFile)("xprop", ["-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON"]);
    const [width, height, ...argb] = stdout.replace("_NET_WM_ICON", "").split(",").map(Number);
    assert.deepEqual([width, height, argb.length], [32, 32, 32 * 32]);
    const at = (x, y) => argb[y * 32 + x];
    assert.equal(at(0, 0) >>> 24, 0, "the rounded corner is see-through");
    assert.equal(at(16, 2), 0xff0e0e0e, "the dark square");
    assert.equal(at(11, 20), 0xfff0f0f0, "the letter's stem");
    assert.equal(at(20, 9), 0xfff0f0f0, "the letter's top bar");

    program.child.kill("SIGTERM");
    await program.exited;
  });

  test("a setup hook that fails stops the program with its error and 101", async () => {
    const program = world.spawnProgram([], { FENRO_TEST_FAIL_SETUP: "1" });
    const { code, signal } = await Promise.race([
      program.exited,
      sleep(30000).then(() => ({ code: "still running", signal: null })),
    ]);
    assert.equal(signal, null);
    assert.equal(code, 101);
    assert.match(program.output().stderr, /^Failed to setup app: FENRO_TEST_FAIL_SETUP is set$/m);
    assert.deepEqual(await windowsOf(program.pid), []);
  });

  test("the exit code the page gives the process plugin is the program's exit status", async () => {
    // The driver starts a wrapper that runs the program and writes down how it ended.
    const status = path.join(world.scratch, "exit-status");
    const wrapper = path.join(world.dirs.bin, "fenroclient-with-status");
    await writeFile(wrapper, `#!/bin/sh\n'${PROGRAM}' "$@"\necho $? > '${status}'\n`);
    await chmod(wrapper, 0o755);
    const app = await world.startApp([], { binary: wrapper });
    // The window closes before an answer could come back: send the call and watch.
    await app
      .script(`document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify(
        { id: 7001, cmd: "plugin:process|exit", args: { code: 42 } }) }));`)
      .catch(() => {});
    const written = await waitFor(() => readFile(status, "utf8").catch(() => null), "the program to end", 20000, 100);
    assert.equal(written.trim(), "42");
    await app.stop();
  });

  test("a context that fails to build ends the program with 101 before any window exists", async () => {
    const program = world.spawnProgram([], { FENRO_TEST_FAIL_CONTEXT: "1" });
    let windowSeen = false;
    let done = false;
    const exited = program.exited.then((result) => {
      done = true;
      return result;
    });
    while (!done) {
      if ((await windowsOf(program.pid)).length > 0) windowSeen = true;
      await sleep(20);
    }
    const { code } = await exited;
    assert.equal(code, 101);
    assert.equal(windowSeen, false);
    assert.match(program.output().stderr, /the generated application context failed during its creation/);
  });

  test("without a display the program says so and ends with 101", async () => {
    const program = world.spawnProgram([], { DISPLAY: "", WAYLAND_DISPLAY: "" });
    const { code, signal } = await program.exited;
    assert.equal(signal, null);
    assert.equal(code, 101);
    assert.match(program.output().stderr, /cannot open the display/);
  });

  test("the page is rendered on the screen, its root included", async () => {
    const app = await world.startApp();
    const [window] = await waitFor(async () => {
      const found = await windowsOf(app.pid);
      return found.length ? found : null;
    }, "the driven window");
    const placed = await geometry(window);

    // The page's own content: the window's area is not one flat colour once the
    // page has painted (a new window shows its plain background first).
    await waitFor(async () => {
      const shot = await screenshotRgb(world.scratch);
      const colours = new Set();
      for (let y = placed.y; y < placed.y + placed.height; y += 3) {
        for (let x = placed.x; x < placed.x + placed.width; x += 3) colours.add(shot.at(x, y).join(","));
      }
      return colours.size > 1 ? colours : null;
    }, "the window to show more than a single colour", 10000, 200);

    // A block put into the page's root shows up where the page lays it out.
    await app.script(`
      const block = document.createElement("div");
      block.id = "test-block";
      block.style.cssText = "position:fixed;left:200px;top:150px;width:240px;height:160px;background:rgb(255,0,128);z-index:99999";
      document.querySelector("#root").appendChild(block);
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));`);
    const shot = await waitFor(async () => {
      const candidate = await screenshotRgb(world.scratch);
      const [r, g, b] = candidate.at(placed.x + 320, placed.y + 230);
      return r > 240 && g < 20 && b > 110 && b < 145 ? candidate : null;
    }, "the block in the page's root to be painted", 10000, 200);
    const outside = shot.at(placed.x + 150, placed.y + 230);
    assert.notDeepEqual(outside, [255, 0, 128], "the block is larger than it was laid out");
  });
});
