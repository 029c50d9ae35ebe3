// The window's transparency as the screen shows it: see-through where a compositor
// runs, opaque (the page's own background) where none does.  The shared test display
// has no compositor; the see-through case starts xcompmgr for its own test and stops
// it again, so every other window test keeps the plain display.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { createWorld, geometry, screenshotRgb, sleep, waitFor, windowsOf } from "./harness.mjs";

const run = promisify(execFile);
const PAGE_BACKGROUND = [14, 14, 14]; // the shell's opaque fallback, the page's --bg

/** The colour depth of a window's own X visual (32 = with an alpha channel). */
async function depthOf(windowId) {
  const { stdout } = await run("xwininfo", ["-id", windowId]);
  return Number(/Depth:\s+(\d+)/.exec(stdout)[1]);
}

/** The window of a driven program, with its place on the screen. */
async function drivenWindow(app) {
  const [window] = await waitFor(async () => {
    const found = await windowsOf(app.pid);
    return found.length ? found : null;
  }, "the driven window");
  return { window, placed: await geometry(window) };
}

/** Takes away the page's own background (the frame's) and its background effects. */
async function clearPageBackground(app) {
  await app.script(`
    document.querySelector("#root > div").style.background = "transparent";
    for (const effect of document.querySelectorAll(".bg-orbs, .cursor-glow")) effect.style.display = "none";
    return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));`);
}

const near = (a, b) => a.every((channel, i) => Math.abs(channel - b[i]) <= 2);

/** Points inside the window where the home page draws nothing but its background. */
function insidePoints(placed) {
  return [
    [placed.x + 300, placed.y + 300],
    [placed.x + 400, placed.y + 600],
    [placed.x + 900, placed.y + 200],
  ];
}

/** Whether a compositor owns the screen (xcompmgr names the window that holds the selection). */
async function compositorRunning() {
  const { stdout } = await run("xwininfo", ["-root", "-children"]);
  return stdout.includes('"xcompmgr"');
}

describe("without a compositor", () => {
  let world;
  before(async () => {
    world = await createWorld();
  });
  after(async () => {
    await world.cleanup();
  });

  test("the window is opaque: no alpha visual, the page's background where the page draws nothing", async () => {
    assert.equal(await compositorRunning(), false, "the shared display has no compositor");
    const app = await world.startApp();
    const { window, placed } = await drivenWindow(app);
    assert.equal(await depthOf(window), 24);

    await clearPageBackground(app);
    await waitFor(async () => {
      const shot = await screenshotRgb(world.scratch);
      return insidePoints(placed).every(([x, y]) => near(shot.at(x, y), PAGE_BACKGROUND));
    }, "the web view's background where the page draws nothing", 10000, 200);
  });
});

describe("with a compositor", () => {
  let world;
  let compositor;
  before(async () => {
    // WebKit's own renderer (DMA-BUF), as on a desktop with a compositor.  The shared-memory
    // fallback the other window tests use for speed never clears a see-through area the page
    // stops painting: the old pixels stay until the next resize.
    world = await createWorld({ env: { WEBKIT_DISABLE_DMABUF_RENDERER: "0" } });
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    await waitFor(compositorRunning, "xcompmgr to own the screen", 10000, 100);
    await sleep(300); // it names its window just before it takes the selection
  });
  after(async () => {
    await world.cleanup();
    if (compositor.exitCode === null) {
      const exited = new Promise((resolve) => compositor.once("exit", resolve));
      compositor.kill("SIGTERM");
      await exited;
    }
    await waitFor(async () => !(await compositorRunning()), "xcompmgr to let go of the screen", 10000, 100);
  });

  test("the window has an alpha visual and shows the desktop where the page draws nothing", async () => {
    const app = await world.startApp();
    const { window, placed } = await drivenWindow(app);
    assert.equal(await depthOf(window), 32);

    // The page itself still paints its own opaque background over the window.
    await waitFor(async () => {
      const shot = await screenshotRgb(world.scratch);
      return insidePoints(placed).every(([x, y]) => !near(shot.at(x, y), shot.at(placed.x - 40, y)));
    }, "the page to cover the desktop", 10000, 200);

    await clearPageBackground(app);
    let seen = [];
    await waitFor(async () => {
      const shot = await screenshotRgb(world.scratch);
      // Beside the window, left of it, against inside it.
      seen = insidePoints(placed).map(([x, y]) => [shot.at(placed.x - 40, y), shot.at(x, y)]);
      return seen.every(([desktop, inside]) => !near(desktop, PAGE_BACKGROUND) && near(inside, desktop));
    }, "the desktop to show where the page draws nothing", 10000, 200).catch((error) => {
      throw new Error(`${error.message}; [desktop, inside]: ${JSON.stringify(seen)}`);
    });
  });
});
