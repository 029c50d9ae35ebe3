// What a player sees of the controls' states in the real window: a disabled button looks
// disabled and does not answer the pointer, keyboard focus shows a ring (a click shows none),
// the sign-in dialog's content sits in its middle, and the cape drop area lights up under the
// pointer.

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createWorld, sleep, waitFor } from "./harness.mjs";
import { By, Key, PROFILE_ID, click, clickNav, dataFolder, openRoute, seedAccountAndProfile, textOf } from "./page-world.mjs";
import { startFakeSignIn } from "../fakes/fake_sign_in.mjs";

// Longer than the slowest transition of the style sheet (0.3 s).
const SETTLE_MS = 450;

/** The parts of an element's look that its states change. */
const lookOf = (app, selector) =>
  app.script(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const cs = getComputedStyle(el);
     return {
       disabled: el.disabled,
       opacity: Number(cs.opacity),
       cursor: cs.cursor,
       background: cs.backgroundColor,
       border: cs.borderTopColor,
       transform: cs.transform,
       shadow: cs.boxShadow,
       sheen: getComputedStyle(el, "::before").opacity,
     };`,
    selector,
  );

/** The look at rest and under the pointer (the pointer leaves it again afterwards). */
async function restAndHover(app, selector) {
  await app.driver.actions().move({ x: 2, y: 300 }).perform();
  await sleep(SETTLE_MS);
  const rest = await lookOf(app, selector);
  await app.driver.actions().move({ origin: await app.driver.findElement(By.css(selector)) }).perform();
  await sleep(SETTLE_MS);
  const hover = await lookOf(app, selector);
  await app.driver.actions().move({ x: 2, y: 300 }).perform();
  return { rest, hover };
}

function assertDisabledLook(name, { rest, hover }) {
  assert.equal(rest.disabled, true, `${name} is disabled`);
  assert.ok(rest.opacity <= 0.6, `${name}: opacity ${rest.opacity}`);
  assert.equal(rest.cursor, "default", `${name}: cursor`);
  const { cursor: _c, ...restLook } = rest;
  const { cursor: _d, ...hoverLook } = hover;
  assert.deepEqual(hoverLook, restLook, `${name}: the pointer changes nothing`);
}

function assertEnabledLook(name, { rest, hover }) {
  assert.equal(rest.disabled, false, `${name} is enabled`);
  assert.equal(rest.opacity, 1, `${name}: opacity`);
  assert.equal(rest.cursor, "pointer", `${name}: cursor`);
  assert.ok(
    hover.background !== rest.background || hover.transform !== rest.transform,
    `${name}: the pointer lights it up (${JSON.stringify({ rest, hover })})`,
  );
}

describe("a world with one instance whose resource list cannot be read", () => {
  let world;
  let app;
  let fake;

  before(async () => {
    world = await createWorld();
    await seedAccountAndProfile(world);
    const instance = path.join(dataFolder(world), "instances", PROFILE_ID);
    await mkdir(instance, { recursive: true });
    await writeFile(path.join(instance, "resources.json"), "[{ not json");
    fake = await startFakeSignIn();
    await fake.serveWorld(world);
    app = await world.startApp();
  });
  after(async () => {
    await world?.cleanup();
    await fake?.close();
  });

  test("enabled buttons answer the pointer; Install Standards, disabled while the list is unreadable, looks disabled", async () => {
    await waitFor(async () => (await textOf(app, "[data-testid=play]")) === "PLAY", "PLAY");
    assertEnabledLook("PLAY", await restAndHover(app, "[data-testid=play]"));

    await clickNav(app, "/profiles");
    await click(app, "main .glass");
    await waitFor(() => textOf(app, "[data-testid=instance-name]"), "the instance view");
    assertEnabledLook("Add Mods", await restAndHover(app, "[data-testid=toggle-search]"));
    assertDisabledLook("Install Standards", await restAndHover(app, "[data-testid=install-standards]"));
  });

  test("on every route each control that Tab reaches is visible with a ring that comes with the focus; a mouse click on a button shows none", async () => {
    // The look of an element's ring (its own outline and border, and what its pseudo-layers
    // draw), and whether that is a ring a player sees: 2 px or more at 30 % white or more,
    // or (a text field) its focused border.  Put into the page again after every load.
    const installProbes = () => app.script(`
      const alpha = (colour) => { const parts = colour.match(/[\\d.]+/g) ?? []; return parts.length === 4 ? Number(parts[3]) : 1; };
      const strong = (style, width, colour) => style !== "none" && parseFloat(width) >= 2 && alpha(colour) >= 0.3;
      window.__ringOf = (el) => {
        const cs = getComputedStyle(el);
        const look = [cs.outlineStyle, cs.outlineWidth, cs.outlineColor, cs.outlineOffset, cs.boxShadow, cs.borderTopColor];
        let ring = strong(cs.outlineStyle, cs.outlineWidth, cs.outlineColor) || (el.matches(".glass-input") && alpha(cs.borderTopColor) >= 0.2);
        for (const part of ["::before", "::after"]) {
          const ps = getComputedStyle(el, part);
          look.push(ps.content, ps.borderTopStyle, ps.borderTopWidth, ps.borderTopColor, ps.outlineStyle, ps.outlineWidth, ps.outlineColor);
          ring ||= ps.content !== "none" && ps.content !== "normal" &&
            (strong(ps.borderTopStyle, ps.borderTopWidth, ps.borderTopColor) || strong(ps.outlineStyle, ps.outlineWidth, ps.outlineColor));
        }
        return { look: look.join(" | "), ring, outline: [cs.outlineStyle, cs.outlineWidth, cs.outlineColor].join(" ") };
      };
      // Its opacity multiplied through its ancestors.
      window.__opacityOf = (el) => {
        let opacity = 1;
        for (let node = el; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
        return opacity;
      };
      // Resolves once no transition runs (the rings' and the controls' own carry their looks along).
      window.__settled = () => new Promise((resolve) => {
        const deadline = performance.now() + 2000;
        const check = () => {
          const running = document.getAnimations().some((a) => a instanceof CSSTransition && a.playState === "running");
          if (!running || performance.now() > deadline) resolve(); else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });`);

    // Tab through a view until the focus comes round again; answers what each focused element showed.
    async function tabThrough() {
      const focused = [];
      for (let press = 0; press < 80; ++press) {
        await app.driver.actions().sendKeys(Key.TAB).perform();
        const state = await app.driver.executeAsyncScript(`
          const done = arguments[0];
          window.__settled().then(() => {
            const el = document.activeElement;
            if (!el || el === document.body) return done(null);
            if (window.__focusSeen.includes(el)) return done({ again: true });
            window.__focusSeen.push(el);
            const label = (el.getAttribute("aria-label") || el.getAttribute("title") || el.getAttribute("placeholder") || el.textContent || el.type || "").trim().slice(0, 30);
            done({
              name: el.tagName.toLowerCase() + (el.getAttribute("data-testid") ? "[" + el.getAttribute("data-testid") + "]" : "") + " " + label,
              visible: el.matches(":focus-visible"),
              opacity: window.__opacityOf(el),
              ...window.__ringOf(el),
            });
          });`);
        if (!state) continue;
        if (state.again) break;
        focused.push(state);
      }
      // The same elements without the focus: the ring must be the focus's own.
      const unfocused = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        document.activeElement?.blur?.();
        window.__settled().then(() => done(window.__focusSeen.map((el) => window.__ringOf(el).look)));`);
      return focused.map((f, i) => ({ ...f, unfocused: unfocused[i] }));
    }

    const views = [
      ["Home", "/", async () => waitFor(async () => (await textOf(app, "[data-testid=play]")) === "PLAY", "PLAY")],
      ["Accounts", "/accounts", async () => waitFor(() => textOf(app, "[data-testid=add-account]"), "the accounts page")],
      ["Instances", "/profiles", async () => waitFor(() => app.script("return document.querySelector('[data-testid=profile-card]') !== null"), "the instance cards")],
      [
        "the instance settings",
        "/profiles",
        async () => {
          await click(app, "main .glass");
          await click(app, "button[data-tab=settings]");
          await waitFor(() => app.script("return document.querySelector('main select') !== null"), "the settings tab");
        },
      ],
      ["Skins", "/skins", async () => waitFor(() => app.script("return document.querySelector('main h1, main h2') !== null"), "the skins page")],
      ["Servers", "/servers", async () => waitFor(() => textOf(app, "main"), "the servers page")],
      ["Cosmetics", "/cosmetics", async () => waitFor(() => textOf(app, "[data-testid=cape-drop]"), "the cosmetics page")],
      ["Settings", "/settings", async () => waitFor(() => textOf(app, "[data-testid=language-en]"), "the settings page")],
    ];
    const focused = [];
    for (const [view, route, prepare] of views) {
      await openRoute(app, route);
      await prepare();
      await installProbes();
      // The pointer rests where it lights nothing up: what shows comes from the focus alone.
      await app.driver.actions().move({ x: 2, y: 300 }).perform();
      await app.script("document.activeElement?.blur?.(); window.__focusSeen = []");
      focused.push(...(await tabThrough()).map((f) => ({ ...f, name: `${view}: ${f.name}` })));
    }
    const names = focused.map((f) => f.name).join("\n");
    for (const kind of [
      "Home: a ",
      "Home: button[play]",
      "Instances: button Export .mrpack",
      "the instance settings: select",
      "the instance settings: input",
      "Servers: button Copy IP",
      "Settings: input",
      "Settings: button[accent-color] White",
    ]) {
      assert.ok(focused.some((f) => f.name.startsWith(kind)), `Tab reaches ${kind}:\n${names}`);
    }
    assert.deepEqual(
      focused.filter((f) => !f.visible || !f.ring).map((f) => `${f.name} (${f.visible ? "" : "not "}focus-visible, outline ${f.outline})`),
      [],
      "focused without a visible ring",
    );
    assert.deepEqual(
      focused.filter((f) => f.opacity <= 0.5).map((f) => `${f.name} (opacity ${f.opacity})`),
      [],
      "focused but faded out",
    );
    assert.deepEqual(
      focused.filter((f) => f.look === f.unfocused).map((f) => `${f.name} (${f.look})`),
      [],
      "a ring that does not come with the focus",
    );

    // A click focuses the button too, but shows no ring.
    await clickNav(app, "/settings");
    await click(app, "[data-testid=language-en]");
    const clicked = await app.script(`
      const el = document.activeElement;
      return { testid: el?.getAttribute("data-testid"), visible: el?.matches(":focus-visible") ?? null, outline: el ? getComputedStyle(el).outlineStyle : null };`);
    assert.deepEqual(clicked, { testid: "language-en", visible: false, outline: "none" });
  });

  test("the cape drop area's border: 8 % white at rest, 16 % under the pointer, 25 % while a file is dragged over it", async () => {
    await openRoute(app, "/cosmetics");
    const area = "[data-testid=cape-drop]";
    const border = () => app.script("return getComputedStyle(document.querySelector(arguments[0])).borderTopColor", area);
    await app.driver.actions().move({ x: 2, y: 300 }).perform();
    await sleep(SETTLE_MS);
    assert.equal(await border(), "rgba(255, 255, 255, 0.08)");
    await app.driver.actions().move({ origin: await app.driver.findElement(By.css(area)) }).perform();
    await sleep(SETTLE_MS);
    assert.equal(await border(), "rgba(255, 255, 255, 0.16)");
    await app.script(
      `document.querySelector(arguments[0]).dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }))`,
      area,
    );
    await sleep(SETTLE_MS);
    assert.equal(await border(), "rgba(255, 255, 255, 0.25)");
    await app.driver.actions().move({ x: 2, y: 300 }).perform();
  });

  test("the sign-in dialog's content sits in the middle of the dialog", async () => {
    await openRoute(app, "/accounts");
    await click(app, "[data-testid=add-account]");
    await waitFor(() => textOf(app, "[data-testid=user-code]"), "the sign-in dialog");
    await sleep(SETTLE_MS); // the dialog's entrance
    const gaps = await app.script(`
      const dialog = document.querySelector(".modal-content").getBoundingClientRect();
      const gapsOf = (selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return [Math.round(box.left - dialog.left), Math.round(dialog.right - box.right)];
      };
      return {
        content: gapsOf("[data-testid=sign-in-dialog]"),
        open: gapsOf("[data-testid=open-sign-in-page]"),
        cancel: gapsOf("[data-testid=cancel-sign-in]"),
      };`);
    for (const [part, [left, right]] of Object.entries(gaps)) {
      assert.ok(Math.abs(left - right) <= 1, `${part}: ${left} px on the left, ${right} px on the right`);
    }
    await click(app, "[data-testid=cancel-sign-in]");
  });
});

describe("a world without instances", () => {
  let world;
  let app;
  before(async () => {
    world = await createWorld();
    await seedAccountAndProfile(world);
    await writeFile(path.join(dataFolder(world), "profiles.json"), "[]");
    app = await world.startApp();
  });
  after(async () => {
    await world?.cleanup();
  });

  test("PLAY without a selected instance looks disabled and does not answer the pointer", async () => {
    await waitFor(async () => (await textOf(app, "[data-testid=selected-profile]")) === "Select a profile", "the empty card");
    assertDisabledLook("PLAY", await restAndHover(app, "[data-testid=play]"));
  });
});
