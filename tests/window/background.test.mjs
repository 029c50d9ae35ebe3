// The window's background in the real window: the orbs' drift is drawn a step at a
// time, both orbs at the same instants, each drawn instant the continuous drift's own
// point of that instant (the second orb half a turn ahead); the cursor glow draws its
// light and its grid, fixed to the window, round the pointer and nothing beyond its radius.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createWorld, geometry, screenshotRgb, sleep, waitFor, windowsOf } from "./harness.mjs";
import { openRoute, startOnHome } from "./page-world.mjs";

// Longer than the glow's fade (0.3 s).
const SETTLE_MS = 450;
// Over three steps of the drift (2 s each).
const WATCH_MS = 6500;
const GLOW_RADIUS = 150; // the default --glow-size
const GRID = 40;
const BACKGROUND = 0x0e; // --bg, each channel

/** Numbers of a computed transform ("none" is the identity). */
const matrixOf = (transform) =>
  transform === "none" ? [1, 0, 0, 1, 0, 0] : transform.match(/-?[\d.]+(e-?\d+)?/g).map(Number);

describe("the background of a focused window", () => {
  let world;
  let app;
  let mine;
  before(async () => {
    world = await createWorld();
    ({ app } = await startOnHome(world));
    mine = await waitFor(async () => (await windowsOf(app.pid))[0], "the launcher's window");
  });
  after(async () => {
    await world?.cleanup();
  });

  test("the drift is drawn a step at a time, both orbs together, each instant the continuous drift's own", async () => {
    // What the page draws, sampled every 20 ms: the clock's instant and both orbs' transforms.
    const samples = await app.driver.executeAsyncScript(
      `const [watchMs, done] = arguments;
       const orbs = document.querySelector(".bg-orbs");
       const samples = [];
       const start = performance.now();
       const timer = setInterval(() => {
         samples.push({
           at: performance.now() - start,
           drift: orbs.style.getPropertyValue("--drift"),
           first: getComputedStyle(orbs, "::before").transform,
           second: getComputedStyle(orbs, "::after").transform,
         });
         if (performance.now() - start > watchMs) { clearInterval(timer); done(samples); }
       }, 20);`,
      WATCH_MS,
    );
    const changes = samples.slice(1).flatMap((s, i) => {
      const was = samples[i];
      return s.first !== was.first || s.second !== was.second || s.drift !== was.drift
        ? [{ at: s.at, drift: s.drift, first: s.first !== was.first, second: s.second !== was.second, clock: s.drift !== was.drift }]
        : [];
    });
    assert.ok(changes.length >= 2, `the orbs drift: ${JSON.stringify(changes)}`);
    // One clock: every change moves both orbs and the clock at once.
    for (const change of changes) assert.deepEqual([change.first, change.second, change.clock], [true, true, true], JSON.stringify(change));
    // Drawn once per step of the clock, not on every frame.
    const ms = (text) => Number(/^(\d+)ms$/.exec(text)[1]);
    const step = Math.min(...changes.slice(1).map((c, i) => (ms(c.drift) - ms(changes[i].drift) + 20000) % 20000));
    assert.ok(step >= 100, `the clock's step: ${step} ms`);
    for (let i = 1; i < changes.length; ++i) {
      assert.ok(changes[i].at - changes[i - 1].at >= step / 2, `drawn ${changes[i].at - changes[i - 1].at} ms after the last instant`);
    }

    // Each drawn instant against the continuous animation (20 s, ease-in-out) at that instant.
    const drawn = [...new Map(samples.filter((s) => s.drift).map((s) => [s.drift, s])).values()];
    const expected = await app.script(
      `const probe = document.createElement("div");
       probe.style.animation = "float 20s ease-in-out infinite";
       document.body.append(probe);
       const [animation] = probe.getAnimations();
       animation.pause();
       const at = (ms) => { animation.currentTime = ms; return getComputedStyle(probe).transform; };
       const out = arguments[0].map((ms) => [at(ms), at(ms + 10000)]);
       probe.remove();
       return out;`,
      drawn.map((s) => ms(s.drift)),
    );
    drawn.forEach((s, i) => {
      for (const [orb, shown, want] of [["first", s.first, expected[i][0]], ["second", s.second, expected[i][1]]]) {
        const [a, b] = [matrixOf(shown), matrixOf(want)];
        assert.ok(
          a.every((v, k) => Math.abs(v - b[k]) < 1e-3),
          `${orb} orb at ${s.drift}: drawn ${shown}, the continuous drift is at ${want}`,
        );
      }
    });
  });

  test("the cursor glow lights a circle round the pointer with the window's grid in it, nothing beyond", async () => {
    await openRoute(app, "/");
    await waitFor(() => app.script("return document.querySelector('h1')?.textContent.startsWith('Hey')"), "Home");
    // The orbs aside, so only the glow differs between the two pictures.
    await app.script("document.querySelector('.bg-orbs').style.display = 'none'");
    const g = await geometry(mine);
    const crop = (shot) => (x, y) => shot.at(g.x + x, g.y + y)[1];
    await app.driver.actions().move({ x: 5, y: g.height - 5 }).perform();
    await app.script("document.querySelector('.cursor-glow').style.opacity = '0'");
    await sleep(SETTLE_MS);
    const bare = crop(await screenshotRgb(world.scratch));
    // Below PLAY, clear of every panel; off the grid lines in both directions.
    const [cx, cy] = [613, 633];
    await app.driver.actions().move({ x: cx, y: cy }).perform();
    await waitFor(() => app.script("return document.querySelector('.cursor-glow').style.opacity === '1'"), "the glow");
    await sleep(SETTLE_MS);
    const lit = crop(await screenshotRgb(world.scratch));
    const added = (x, y) => lit(x, y) - bare(x, y);

    assert.equal(bare(cx, cy), BACKGROUND, "the picture without the glow is the bare background there");
    // Light at the pointer: #ffffff0a over the background, about 9.6 grey levels.
    assert.ok(added(cx, cy) >= 8 && added(cx, cy) <= 11, `light at the pointer: +${added(cx, cy)}`);
    // Fading outwards, off the grid lines, along the row through the pointer.
    const offGrid = [0, 40, 80, 120].map((d) => added(cx + d + 5, cy));
    assert.ok(offGrid.every((v, i) => i === 0 || v <= offGrid[i - 1]), `light fades outwards: ${offGrid}`);
    // The grid's lines sit every 40 px of the window, brighter than their neighbours.
    for (const line of [15, 16, 17].map((k) => k * GRID)) {
      assert.ok(added(line, cy) > added(line + 2, cy), `vertical line at x ${line}: +${added(line, cy)} beside +${added(line + 2, cy)}`);
    }
    assert.ok(added(cx + 5, 16 * GRID) > added(cx + 5, 16 * GRID + 2), `horizontal line at y 640: +${added(cx + 5, 16 * GRID)}`);
    // Nothing beyond the radius, around the whole circle (within the window).
    const outside = [];
    for (let angle = 0; angle < 360; angle += 5) {
      const r = GLOW_RADIUS + 3;
      const x = Math.round(cx + r * Math.cos((angle * Math.PI) / 180));
      const y = Math.round(cy + r * Math.sin((angle * Math.PI) / 180));
      if (y < g.height && y > 520 && added(x, y) !== 0) outside.push([x, y, added(x, y)]);
    }
    assert.deepEqual(outside, [], "nothing drawn beyond the glow's radius");
    // The grid reaches out to near the radius (a line 133 px from the pointer).
    assert.ok(added(12 * GRID, cy) > 0, `line at x 480: +${added(12 * GRID, cy)}`);
  });
});
