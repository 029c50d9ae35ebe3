// The Home page in the real window against the real back end: PLAY through
// every launch stage with a fake Java running the fake game, a crash and its
// Dismiss, and launches that end while another page is shown.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { ROOT, createWorld, sleep, waitFor } from "./harness.mjs";
import { ACCOUNT, click, clickNav, startOnHome, textOf } from "./page-world.mjs";

const LAUNCH_MS = 120000;

describe("Home with a stored account and a fake Java", () => {
  let world;
  let app;
  let gameDir;

  before(async () => {
    world = await createWorld();
    ({ app, gameDir } = await startOnHome(world));
    // Every button state and progress line the page shows, as it shows them.
    await app.script(`
      window.__homeLog = [];
      const snap = () => {
        const play = document.querySelector("[data-testid=play]");
        const entry = {
          label: play?.textContent ?? null,
          disabled: play?.disabled ?? null,
          message: document.querySelector("[data-testid=launch-progress] p")?.textContent ?? null,
          error: document.querySelector("[data-testid=launch-error] p")?.textContent ?? null,
        };
        const last = window.__homeLog.at(-1);
        if (!last || JSON.stringify(last) !== JSON.stringify(entry)) window.__homeLog.push(entry);
      };
      new MutationObserver(snap).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      snap();
    `);
    await app.collectEvents("launch:progress");
  });
  after(async () => {
    await world?.cleanup();
  });

  beforeEach(async () => {
    for (const name of ["fake-game-args", "fake-game-hold", "fake-game-exit", "fake-game-stdout", "fake-game-stderr"]) {
      await rm(path.join(gameDir, name), { force: true });
    }
    await app.script("window.__homeLog.length = 0; window.__fenroCollected['launch:progress'].length = 0");
  });

  const homeLog = () => app.script("return window.__homeLog");
  const playState = () =>
    app.script("const b = document.querySelector('[data-testid=play]'); return b ? { label: b.textContent, disabled: b.disabled } : null");
  const playIsBack = async () => {
    const state = await playState();
    return state?.label === "PLAY" && state.disabled === false;
  };

  test("the Home page shows the account, the profile and its statistics (and a screenshot of it)", async () => {
    assert.equal(await textOf(app, "[data-testid=selected-profile]"), "⚔️Survival1.21.4 · Vanilla2h 5m played");
    assert.equal(await textOf(app, "[data-testid=stats-playtime]"), "2h 5m");
    assert.equal(await textOf(app, "[data-testid=account-card]"), `${ACCOUNT.username}Online`);
    assert.equal(await textOf(app, "[data-testid=quick-switch]"), null);
    await app.driver.actions().move({ x: 700, y: 420 }).perform();
    await sleep(600);
    const png = Buffer.from(await app.driver.takeScreenshot(), "base64");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    const target = process.env.FENRO_UPDATE_SCREENSHOTS === "1"
      ? path.join(ROOT, "docs/home.png")
      : path.join(world.scratch, "home.png");
    await mkdir(path.dirname(target), { recursive: true });
    await writeFile(target, png);
    assert.ok(png.length > 10000, `screenshot of ${png.length} bytes`);
  });

  test("PLAY goes through every stage to RUNNING, stays disabled meanwhile, and comes back; the game exits cleanly", async () => {
    await writeFile(path.join(gameDir, "fake-game-hold"), "");
    await click(app, "[data-testid=play]");
    await waitFor(async () => (await playState())?.label === "RUNNING", "RUNNING", LAUNCH_MS, 100);
    await waitFor(playIsBack, "PLAY to come back after running", 10000);
    assert.ok(existsSync(path.join(gameDir, "fake-game-args")), "the fake game ran");

    const log = await homeLog();
    const start = log.findIndex((e) => e.label === "LOADING...");
    const back = log.findIndex((e, i) => i > start && e.label === "PLAY" && !e.disabled);
    assert.ok(start >= 0 && back > start, JSON.stringify(log));
    const launching = log.slice(start, back);
    assert.equal(launching[0].label, "LOADING...");
    // Every shown state before PLAY came back had PLAY disabled.
    assert.ok(launching.every((e) => e.disabled === true), JSON.stringify(launching));
    const labels = [...new Set(launching.map((e) => e.label))];
    assert.deepEqual(labels, ["LOADING...", "RUNNING"]);
    const messages = launching.map((e) => e.message).filter(Boolean);
    assert.ok(messages.length >= 3, JSON.stringify(messages));
    assert.equal(messages.at(-1), "Minecraft is running!");

    const stages = (await app.collected("launch:progress")).map((e) => e.payload.stage);
    for (const stage of ["versions", "fabric", "client", "libraries", "natives", "assets", "mods", "java", "launching", "running"]) {
      assert.ok(stages.includes(stage), `stage ${stage} in ${stages}`);
    }
    assert.equal(stages.at(-1), "running");

    // The game keeps running after PLAY came back; when it exits cleanly nothing is shown.
    await rm(path.join(gameDir, "fake-game-hold"));
    await sleep(1500);
    assert.equal(await textOf(app, "[data-testid=launch-error]"), null);
    assert.ok(await playIsBack());
  });

  test("a crashing game shows the crash text, and Dismiss clears it", async () => {
    await writeFile(path.join(gameDir, "fake-game-exit"), "3");
    await writeFile(path.join(gameDir, "fake-game-stderr"), "Exception in thread \"main\": <boom>");
    await click(app, "[data-testid=play]");
    const text = await waitFor(() => textOf(app, "[data-testid=launch-error] p"), "the crash text", LAUNCH_MS, 100);
    assert.match(text, /^Minecraft crashed \(.*3.*\): Exception in thread "main": <boom>$/);
    assert.ok(await playIsBack());
    await click(app, "[data-testid=launch-error] button");
    await waitFor(async () => (await textOf(app, "[data-testid=launch-error]")) === null, "the error box to go");
    assert.ok(await playIsBack());
  });

  test("a launch that reaches RUNNING while another page is shown leaves PLAY enabled on return", async () => {
    await writeFile(path.join(gameDir, "fake-game-hold"), "");
    await click(app, "[data-testid=play]");
    await clickNav(app, "/servers");
    await waitFor(() => existsSync(path.join(gameDir, "fake-game-args")), "the game to start", LAUNCH_MS, 100);
    await sleep(2600);
    await clickNav(app, "/");
    assert.ok(await playIsBack(), JSON.stringify(await playState()));
    await rm(path.join(gameDir, "fake-game-hold"));
  });

  test("a game that crashes while another page is shown: PLAY enabled and the crash shown on return", async () => {
    await writeFile(path.join(gameDir, "fake-game-hold"), "");
    await writeFile(path.join(gameDir, "fake-game-exit"), "1");
    await writeFile(path.join(gameDir, "fake-game-stdout"), "last words");
    await click(app, "[data-testid=play]");
    await clickNav(app, "/cosmetics");
    await waitFor(() => existsSync(path.join(gameDir, "fake-game-args")), "the game to start", LAUNCH_MS, 100);
    await rm(path.join(gameDir, "fake-game-hold"));
    await sleep(1500);
    await clickNav(app, "/");
    assert.match((await textOf(app, "[data-testid=launch-error] p")) ?? "", /^Minecraft crashed \(.*\): last words$/);
    assert.ok(await playIsBack());
    await click(app, "[data-testid=launch-error] button");
  });
});
