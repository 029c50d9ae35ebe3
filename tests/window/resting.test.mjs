// The window rests when nobody looks at it: the background orbs' drift stops
// (their drawn transforms, read back from the page's computed style, hold still)
// while another window has the focus, while the window is minimised and while a
// game it started runs, and goes on once the window is looked at; the cursor glow
// holds still meanwhile.  The shell tells the page of its focus as "window:state".

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { BUILD, createWorld, geometry, sleep, waitFor, windowsOf, xdotool } from "./harness.mjs";
import { click, startOnHome } from "./page-world.mjs";

const LAUNCH_MS = 120000;
// Longer than two steps of the orbs' drift (2 s each), so a drifting orb moves meanwhile.
const DRIFT_WATCH_MS = 4500;
// Any other window will do; this one is built with the tests.
const OTHER_WINDOW = path.join(BUILD, "tests/fakes/fenro_drag_source");

describe("the window at rest", () => {
  let world;
  let app;
  let gameDir;
  let mine;
  let other;
  let theirs;

  before(async () => {
    world = await createWorld();
    ({ app, gameDir } = await startOnHome(world));
    await app.collectEvents("window:state");
    mine = await waitFor(async () => (await windowsOf(app.pid))[0], "the launcher's window");

    if (!existsSync(OTHER_WINDOW)) throw new Error(`${OTHER_WINDOW} is missing: build first`);
    const file = path.join(world.scratch, "offered.txt");
    await writeFile(file, "nothing to see");
    other = spawn(OTHER_WINDOW, [file], { env: world.env, stdio: "ignore" });
    theirs = await waitFor(async () => (await windowsOf(other.pid))[0], "the other window", 10000);
    await xdotool("windowactivate", "--sync", mine);
  });
  after(async () => {
    other?.kill("SIGTERM");
    await world?.cleanup();
  });

  /** The transforms both orbs are drawn with now. */
  const orbTransforms = () =>
    app.script(
      `const orbs = document.querySelector(".bg-orbs");
       return ["::before", "::after"].map((part) => getComputedStyle(orbs, part).transform);`,
    );
  /** "drifting" when both orbs are drawn elsewhere within a few of the drift's steps, "still" when neither is. */
  async function orbStates() {
    const before = await orbTransforms();
    await sleep(DRIFT_WATCH_MS);
    const now = await orbTransforms();
    return now.map((transform, orb) => (transform === before[orb] ? "still" : "drifting"));
  }
  const orbsAre = async (state) => (await orbStates()).every((s) => s === state);
  const waitOrbs = (state, what) => waitFor(() => orbsAre(state), `the orbs ${state} ${what}`, 30000);
  const glowX = () => app.script("return document.querySelector('.cursor-glow').style.getPropertyValue('--glow-x')");
  const told = () => app.collected("window:state");

  test("another window taking the focus pauses the orbs and holds the glow; focus back, both go on", async () => {
    await waitOrbs("drifting", "while the window has the focus");
    assert.deepEqual(await orbStates(), ["drifting", "drifting"]);
    const g = await geometry(mine);
    await xdotool("mousemove", "--sync", g.x + 600, g.y + 300);
    await waitFor(async () => (await glowX()) === "600px", "the glow at the pointer");

    await xdotool("windowactivate", "--sync", theirs);
    await waitOrbs("still", "after another window took the focus");
    assert.deepEqual(await orbStates(), ["still", "still"]);
    assert.equal(await app.script("return document.hasFocus()"), false);
    await waitFor(
      async () => (await told()).some((e) => e.payload.focused === false && e.payload.visible === true),
      "the shell to tell the page it lost the focus",
    );
    // The pointer crosses the window that is not looked at: the glow stays where it was.
    await xdotool("mousemove", "--sync", g.x + 700, g.y + 350);
    await xdotool("mousemove", "--sync", g.x + 720, g.y + 360);
    assert.equal(await glowX(), "600px");

    await xdotool("windowactivate", "--sync", mine);
    await waitOrbs("drifting", "once the focus came back");
    assert.deepEqual(await told().then((events) => events.at(-1).payload), { focused: true, visible: true });
    await xdotool("mousemove", "--sync", g.x + 650, g.y + 300);
    await waitFor(async () => (await glowX()) === "650px", "the glow to follow again");
  });

  test("minimised, the orbs pause; restored, they run", async () => {
    await xdotool("windowminimize", "--sync", mine);
    await waitOrbs("still", "while minimised");
    await waitFor(
      async () => (await told()).some((e) => e.payload.visible === false),
      "the shell to tell the page the window is hidden",
    );
    await xdotool("windowactivate", "--sync", mine);
    await waitOrbs("drifting", "once restored");
  });

  test("while a game started from here runs the orbs pause, the window focused or not; its end brings them back", async () => {
    await rm(path.join(gameDir, "fake-game-args"), { force: true });
    await writeFile(path.join(gameDir, "fake-game-hold"), "");
    await waitOrbs("drifting", "before PLAY");
    await click(app, "[data-testid=play]");
    await waitFor(() => existsSync(path.join(gameDir, "fake-game-args")), "the game to start", LAUNCH_MS, 100);
    await waitOrbs("still", "while the game runs");
    // PLAY comes back while the game goes on; the window still has the focus and stays at rest.
    await waitFor(
      () => app.script("const b = document.querySelector('[data-testid=play]'); return b.textContent === 'PLAY' && !b.disabled"),
      "PLAY to come back",
      10000,
    );
    assert.equal(await app.script("return document.hasFocus()"), true);
    assert.deepEqual(await orbStates(), ["still", "still"]);
    await xdotool("windowactivate", "--sync", theirs);
    await xdotool("windowactivate", "--sync", mine);
    assert.deepEqual(await orbStates(), ["still", "still"]);

    await rm(path.join(gameDir, "fake-game-hold"));
    await waitOrbs("drifting", "after the game ended");
  });
});
