// The page's frame in the real window: first start, routes and the sidebar,
// the boot guards, the cursor glow's stored keys and the update banner.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { createWorld, sleep, waitFor } from "./harness.mjs";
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
    await waitFor(async () => (await pathOf(app)) === "/accounts", "the accounts route");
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
