// The page's frame in the real window: first start, routes and the sidebar,
// the boot guards, the cursor glow's stored keys and the update banner.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { createWorld, geometry, screenshotRgb, sleep, waitFor, windowsOf, xdotool } from "./harness.mjs";
import { Key, activeEntries, click, clickNav, dataFolder, openRoute, pathOf, serveUpdate, textOf } from "./page-world.mjs";

const ROUTES = ["/", "/accounts", "/profiles", "/skins", "/servers", "/cosmetics", "/settings"];

describe("frame on an empty data folder", () => {
  let world;
  let app;
  before(async () => {
    world = await createWorld();
    app = await world.startApp();
  });
  after(async () => {
    await world?.cleanup();
  });

  test("boots to Home: the data folder exists, nobody is signed in, the default profile is selected", async () => {
    assert.ok(existsSync(dataFolder(world)), "data folder created");
    assert.equal(await pathOf(app), "/");
    await waitFor(async () => (await textOf(app, "h1")) === "Welcome back!", "the greeting");
    assert.equal(await textOf(app, "[data-testid=account-card]"), "Not logged inOffline");
    const profiles = (await app.call("get_profiles")).value;
    assert.equal(profiles.length, 1);
    await waitFor(
      async () => ((await textOf(app, "[data-testid=selected-profile]")) ?? "").includes(profiles[0].name),
      "the default profile's card",
    );
    assert.equal(await textOf(app, "[data-testid=play]"), "PLAY");
    assert.equal(await textOf(app, "footer, .glass-sidebar > div:last-child"), "FenroClient v0.1.0");
  });

  test("PLAY without an account goes to the accounts page", async () => {
    await click(app, "[data-testid=play]");
    // The address changes before the page has drawn the new route: wait for the drawn highlight too.
    await waitFor(
      async () => (await pathOf(app)) === "/accounts" && (await activeEntries(app)).includes("/accounts"),
      "the accounts route",
    );
    assert.deepEqual(await activeEntries(app), ["/accounts"]);
    await clickNav(app, "/");
  });

  test("every sidebar entry shows its route and highlights only itself", async () => {
    const labels = await app.script("return [...document.querySelectorAll('a.nav-link')].map((a) => a.textContent)");
    assert.deepEqual(labels, ["Home", "Accounts", "Instances", "Skins", "Servers", "Cosmetics", "Settings"]);
    for (const route of [...ROUTES.slice(1), "/"]) {
      await clickNav(app, route);
      assert.deepEqual(await activeEntries(app), [route], route);
      // The frame stays: title bar and sidebar are there on every route.
      assert.equal(await textOf(app, ".titlebar span"), "FENROCLIENT");
    }
  });

  test("a route opened directly (the shell answers it with the page) shows that route", async () => {
    await openRoute(app, "/profiles");
    assert.deepEqual(await activeEntries(app), ["/profiles"]);
    await openRoute(app, "/servers");
    await waitFor(async () => (await textOf(app, "main h1")) === "Servers", "the servers page");
    await openRoute(app, "/");
  });

  test("the title bar and its label carry the drag marker; the buttons do not", async () => {
    const marked = await app.script(
      "return [...document.querySelectorAll('[data-drag-region]')].map((e) => e.className || e.tagName)",
    );
    assert.deepEqual(marked, ["titlebar", "SPAN"]);
  });

  test("boot guards: context menu, blocked keys and drag starts are refused; other keys pass", async () => {
    // A recorder on the window sees each event after the document's guards.
    await app.script(`
      window.__guardLog = [];
      for (const type of ["keydown", "contextmenu", "dragstart"]) {
        window.addEventListener(type, (e) => window.__guardLog.push([type, e.key ?? "", e.defaultPrevented]));
      }
      document.activeElement?.blur?.();
    `);
    const keys = [
      [[Key.CONTROL], "f", true],
      [[Key.CONTROL, Key.SHIFT], "f", true],
      [[Key.CONTROL], "p", true],
      [[Key.CONTROL], "g", true],
      [[Key.CONTROL], "u", true],
      [[], Key.F5, true],
      [[], Key.F7, true],
      [[Key.CONTROL], "r", true],
      [[Key.CONTROL, Key.SHIFT], "r", true],
      [[], Key.F12, false],
      [[Key.CONTROL, Key.SHIFT], "i", false],
      [[Key.CONTROL], "c", false],
      [[Key.CONTROL], "v", false],
      [[Key.CONTROL], "a", false],
    ];
    const expected = [];
    for (const [modifiers, key, blocked] of keys) {
      let actions = app.driver.actions();
      for (const m of modifiers) actions = actions.keyDown(m);
      actions = actions.keyDown(key).keyUp(key);
      for (const m of [...modifiers].reverse()) actions = actions.keyUp(m);
      await actions.perform();
      expected.push(blocked);
    }
    // Nothing was reloaded: the recorder is still there.
    const log = await app.script("return window.__guardLog");
    const main = log.filter(([type, key]) => type === "keydown" && !["Control", "Shift"].includes(key));
    assert.deepEqual(
      main.map(([, , prevented]) => prevented),
      expected,
      JSON.stringify(main),
    );

    const sidebar = await app.driver.findElement({ css: ".glass-sidebar" });
    await app.driver.actions().contextClick(sidebar).perform();
    const link = await app.driver.findElement({ css: 'a.nav-link[href="/servers"]' });
    await app.driver.actions().move({ origin: link }).press().move({ origin: link, x: 60, y: 40 }).release().perform();
    const dispatched = await app.script(`
      const e = new DragEvent("dragstart", { bubbles: true, cancelable: true });
      document.querySelector('a.nav-link').dispatchEvent(e);
      return e.defaultPrevented;
    `);
    assert.equal(dispatched, true);
    const after = await app.script("return window.__guardLog");
    const menus = after.filter(([type]) => type === "contextmenu");
    assert.ok(menus.length >= 1, "a context menu event");
    assert.ok(menus.every(([, , prevented]) => prevented));
    assert.ok(after.filter(([type]) => type === "dragstart").every(([, , prevented]) => prevented));
    // The release may land on another entry and count as its click; start the next test at Home.
    await clickNav(app, "/");
  });

  test("glow keys: size and visibility come from local storage; the glow follows the pointer", async () => {
    const glowState = () =>
      app.script(`
        const glow = document.querySelector(".cursor-glow");
        return {
          size: getComputedStyle(document.documentElement).getPropertyValue("--glow-size").trim(),
          display: getComputedStyle(glow).display,
          opacity: glow.style.opacity,
          x: glow.style.getPropertyValue("--glow-x"),
          y: glow.style.getPropertyValue("--glow-y"),
        };
      `);
    await app.script("localStorage.setItem('glow-size', '220'); localStorage.removeItem('glow-enabled')");
    await openRoute(app, "/");
    let state = await glowState();
    assert.equal(state.size, "220px");
    assert.notEqual(state.display, "none");
    await app.driver.actions().move({ x: 400, y: 300 }).perform();
    state = await waitFor(async () => ((await glowState()).opacity === "1" ? glowState() : null), "the glow to show");
    assert.equal(state.x, "400px");
    assert.equal(state.y, "300px");

    for (const [value, display] of [["false", "none"], ["False", "block"], ["0", "block"]]) {
      await app.script("localStorage.setItem('glow-enabled', arguments[0]); localStorage.setItem('glow-size', '')", value);
      await openRoute(app, "/");
      state = await glowState();
      assert.equal(state.display, display, `glow-enabled ${value}`);
      assert.ok(state.size === "" || state.size === "150px", `empty size leaves the default, got ${state.size}`);
    }
    await app.script("localStorage.removeItem('glow-enabled'); localStorage.removeItem('glow-size')");
  });
  test("a stored language choice of German shows the frame and Home in German; anything else is ignored", async () => {
    const labels = () => app.script("return [...document.querySelectorAll('a.nav-link')].map((a) => a.textContent)");
    await app.script("localStorage.setItem('fenro-locale', 'de')");
    await openRoute(app, "/");
    assert.deepEqual(await labels(), ["Start", "Konten", "Instanzen", "Skins", "Server", "Kosmetik", "Einstellungen"]);
    assert.equal(await textOf(app, "[data-testid=play]"), "SPIELEN");
    // Only exactly "de" or "en" counts; the web view's language (English here) decides otherwise.
    await app.script("localStorage.setItem('fenro-locale', 'DE')");
    await openRoute(app, "/");
    assert.equal((await labels())[0], "Home");
    await app.script("localStorage.removeItem('fenro-locale')");
  });
});

describe("update banner", () => {
  let world;
  let app;
  let stopServer;
  const offer = {
    version: "0.2.0",
    download_url: "https://downloads.example.test/fenroclient-0.2.0.zip",
    changelog: "<b>Faster</b> start",
  };
  before(async () => {
    world = await createWorld();
    stopServer = await serveUpdate(world, offer);
    app = await world.startApp();
  });
  after(async () => {
    await world?.cleanup();
    await stopServer?.();
  });

  test("a newer version shows the banner with its notes as text; Update opens the system browser; close hides it", async () => {
    const banner = await waitFor(() => textOf(app, "[data-testid=update-banner]"), "the update banner");
    assert.equal(banner, "FenroClient v0.2.0 is available!<b>Faster</b> startUpdate");
    assert.equal(await app.script("return document.querySelector('[data-testid=update-banner] b')"), null);
    await click(app, "[data-testid=update-banner] button.glass-btn");
    await waitFor(async () => (await world.openedAddresses()).includes(offer.download_url), "the browser to open the address");
    await click(app, "[data-testid=update-banner] button[aria-label='Dismiss update']");
    await waitFor(async () => (await textOf(app, "[data-testid=update-banner]")) === null, "the banner to go");
    // It stays hidden on other routes.
    await clickNav(app, "/servers");
    await sleep(200);
    assert.equal(await textOf(app, "[data-testid=update-banner]"), null);
    assert.deepEqual(await world.openedAddresses(), [offer.download_url]);
  });
});

describe("title bar in the real window (real pointer through the window system)", () => {
  let world;
  before(async () => {
    world = await createWorld();
  });
  after(async () => {
    await world?.cleanup();
  });

  // Offsets inside the 1200-wide window: the label on the left, the three
  // 14 px buttons 9 px apart at the right end (close, minimize, maximize).
  const TITLE_Y = 19;
  const LABEL_X = 60;
  const BUTTON_X = { close: 1200 - 14 - 7 - 2 * 23, minimize: 1200 - 14 - 7 - 23, maximize: 1200 - 14 - 7 };

  test("drag by the title bar moves the window; the buttons maximize, restore, minimize and close it", async () => {
    const program = world.spawnProgram();
    await waitFor(async () => (await windowsOf(program.pid)).length > 0, "the window", 30000, 100);
    const [id] = await windowsOf(program.pid);
    const start = await geometry(id);
    // The page has painted once the close button's red shows.
    await waitFor(async () => {
      const [r, g, b] = (await screenshotRgb(world.scratch)).at(start.x + BUTTON_X.close, start.y + TITLE_Y);
      return r > 2 * g && r > 2 * b;
    }, "the title bar to paint", 30000, 250);

    const at = async (dx, dy) => {
      const g = await geometry(id);
      await xdotool("mousemove", "--sync", g.x + dx, g.y + dy);
    };

    // Dragging the label moves the window.
    await at(LABEL_X, TITLE_Y);
    await xdotool("mousedown", 1);
    for (const step of [20, 60, 120, 200]) {
      await xdotool("mousemove", "--sync", start.x + LABEL_X + step, start.y + TITLE_Y + step / 2);
      await sleep(50);
    }
    await xdotool("mouseup", 1);
    const moved = await waitFor(async () => {
      const g = await geometry(id);
      return g.x !== start.x || g.y !== start.y ? g : null;
    }, "the window to move", 5000);
    assert.ok(Math.abs(moved.x - start.x - 200) <= 20 && Math.abs(moved.y - start.y - 100) <= 20, JSON.stringify(moved));

    // Maximize, then restore.
    await at(BUTTON_X.maximize, TITLE_Y);
    await xdotool("click", 1);
    await waitFor(async () => (await geometry(id)).width === 1920, "the window to maximize", 5000);
    const maxed = await geometry(id);
    await xdotool("mousemove", "--sync", maxed.x + maxed.width - 14 - 7, maxed.y + TITLE_Y);
    await xdotool("click", 1);
    await waitFor(async () => (await geometry(id)).width === 1200, "the window to restore", 5000);

    // Minimize: the window leaves the screen; the window manager brings it back.
    await at(BUTTON_X.minimize, TITLE_Y);
    await xdotool("click", 1);
    await waitFor(async () => (await windowsOf(program.pid)).length === 0, "the window to minimize", 5000);
    await xdotool("windowactivate", "--sync", id);
    await waitFor(async () => (await windowsOf(program.pid)).length === 1, "the window to come back", 5000);

    // Close ends the program with status 0.
    await at(BUTTON_X.close, TITLE_Y);
    await xdotool("click", 1);
    const result = await Promise.race([program.exited, sleep(20000).then(() => ({ code: "still running" }))]);
    assert.equal(result.code, 0, program.output().stderr);
  });
});
