// Every page as a player meets it: at the 900 x 600 minimum and the 1200 x 750 default, in
// English and German, with the update banner shown and a data folder that fills the pages
// (several instances, resources on every tab, standard packages).  Nothing may be cut off
// where no scrolling reaches it, and no row of controls may break onto a second line.
// The screenshots in docs/ come from here (FENRO_UPDATE_SCREENSHOTS=1 writes them).

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { ROOT, createWorld, sleep, waitFor, windowsOf, xdotool } from "./harness.mjs";
import { PROFILE_ID, click, dataFolder, openRoute, seedAccountAndProfile, serveUpdate, textOf } from "./page-world.mjs";

const SIZES = [
  { width: 900, height: 600 },
  { width: 1200, height: 750 },
];
const LOCALES = ["en", "de"];

// The page's own check, run in the page: a list of what a player could not see.
//  - cut off: an element's box leaves the box of the nearest ancestor that clips it (per
//    axis, following the containing blocks of positioned elements), and that ancestor cannot
//    scroll to it (a scroll container reaches its content only from its start: content
//    pushed above or left of it is lost, as is everything outside a hidden-overflow box);
//    text cut with an ellipsis is meant to be cut; decoration hidden from assistive
//    technology (the background orbs, the cursor glow round the pointer) is no content;
//  - wrapped row: a flex row whose children are all controls (buttons, links, fields) lies
//    on more than one line;
//  - wrapped label: the text of a control (a button or link) breaks over lines.
const FIND_PROBLEMS = `
  const TOLERANCE = 1;
  const describe = (el) => {
    const id = el.getAttribute("data-testid") ?? el.getAttribute("data-tab");
    const classes = typeof el.className === "string" ? el.className.split(/\\s+/).slice(0, 4).join(".") : "";
    const text = (el.textContent ?? "").trim().replace(/\\s+/g, " ").slice(0, 40);
    return el.tagName.toLowerCase() + (id ? "[" + id + "]" : "") + (classes ? "." + classes : "") + (text ? ' "' + text + '"' : "");
  };
  const style = (el) => getComputedStyle(el);
  const makesContainingBlock = (cs) =>
    cs.transform !== "none" || cs.filter !== "none" || (cs.backdropFilter ?? cs.webkitBackdropFilter ?? "none") !== "none" ||
    cs.perspective !== "none" || /paint|layout|strict|content/.test(cs.contain ?? "");
  const clipsX = (cs) => cs.overflowX !== "visible";
  const clipsY = (cs) => cs.overflowY !== "visible";
  const scrolls = (value) => value === "auto" || value === "scroll";
  const shown = (el) =>
    el.checkVisibility({ visibilityProperty: true }) && el.getClientRects().length > 0;

  // The ancestors that clip el along one axis, nearest first, as the containing blocks chain them.
  function nearestClipper(el, axis) {
    let position = style(el).position;
    for (let parent = el.parentElement; parent; parent = parent.parentElement) {
      const cs = style(parent);
      const containing =
        position === "fixed" ? makesContainingBlock(cs)
        : position === "absolute" ? cs.position !== "static" || makesContainingBlock(cs)
        : true;
      if (!containing) continue;
      if (axis === "x" ? clipsX(cs) : clipsY(cs)) return parent;
      position = cs.position;
    }
    return null; // the window itself
  }

  function cutOff(el, rect, axis) {
    const clipper = nearestClipper(el, axis);
    const [start, end] = axis === "x" ? [rect.left, rect.right] : [rect.top, rect.bottom];
    if (!clipper) {
      const size = axis === "x" ? innerWidth : innerHeight;
      return start < -TOLERANCE || end > size + TOLERANCE ? { clipper: "the window", box: [0, size] } : null;
    }
    const cs = style(clipper);
    if (cs.textOverflow === "ellipsis") return null;
    const box = clipper.getBoundingClientRect();
    const boxStart = (axis === "x" ? box.left + clipper.clientLeft : box.top + clipper.clientTop);
    const boxSize = axis === "x" ? clipper.clientWidth : clipper.clientHeight;
    if (scrolls(axis === "x" ? cs.overflowX : cs.overflowY)) {
      const scrolled = axis === "x" ? clipper.scrollLeft : clipper.scrollTop;
      const scrollSize = axis === "x" ? clipper.scrollWidth : clipper.scrollHeight;
      const from = start - boxStart + scrolled;
      const to = end - boxStart + scrolled;
      return from < -TOLERANCE || to > scrollSize + TOLERANCE
        ? { clipper: describe(clipper), box: [0, scrollSize], scrolling: true }
        : null;
    }
    return start < boxStart - TOLERANCE || end > boxStart + boxSize + TOLERANCE
      ? { clipper: describe(clipper), box: [Math.round(boxStart), Math.round(boxStart + boxSize)] }
      : null;
  }

  const CONTROL = "button, a, input, select, textarea";
  const lines = (rects) => {
    const tops = [];
    for (const r of rects) {
      if (r.width < 1 || r.height < 1) continue;
      if (!tops.some((top) => Math.abs(top - r.top) < r.height / 2)) tops.push(r.top);
    }
    return tops.length;
  };

  const problems = [];
  const cut = new Set(); // what is inside a reported element is not reported again
  const insideCut = (el) => {
    for (let up = el.parentElement; up; up = up.parentElement) if (cut.has(up)) return true;
    return false;
  };
  for (const el of document.querySelectorAll("body *")) {
    if (el.closest("svg") && el.tagName.toLowerCase() !== "svg") continue;
    if (el.closest("select") && el.tagName.toLowerCase() !== "select") continue;
    if (el.closest("[aria-hidden=true]")) continue;
    if (!shown(el)) continue;
    const rect = el.getBoundingClientRect();
    if (rect.width < 1 || rect.height < 1) continue;
    for (const axis of insideCut(el) ? [] : ["x", "y"]) {
      const found = cutOff(el, rect, axis);
      if (found) {
        const span = axis === "x" ? [rect.left, rect.right] : [rect.top, rect.bottom];
        problems.push("cut off (" + axis + " " + span.map(Math.round).join("..") + " outside " + found.box.join("..") +
          (found.scrolling ? " of its scrolling" : "") + " of " + found.clipper + "): " + describe(el));
        cut.add(el);
        break;
      }
    }
    const cs = style(el);
    if (/flex/.test(cs.display) && cs.flexDirection === "row" && cs.flexWrap !== "nowrap") {
      const items = [...el.children].filter((child) => {
        const position = style(child).position;
        return shown(child) && position !== "absolute" && position !== "fixed" && child.childNodes.length > 0;
      });
      if (items.length > 1 && items.every((child) => child.matches(CONTROL)) && lines(items.map((c) => c.getBoundingClientRect())) > 1) {
        problems.push("wrapped row: " + describe(el));
      }
    }
    if (el.matches("button, a")) {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        if (!text.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(text);
        if (lines(range.getClientRects()) > 1) {
          problems.push("wrapped label: " + describe(el));
          break;
        }
      }
    }
  }
  return problems;
`;

/** The instances that fill Home's quick switch and the Instances grid (the seeded one comes first). */
const MORE_PROFILES = [
  ["Creative Builds", "pickaxe", "1.20.1", "fabric"],
  ["Hardcore Run", "shield", "1.21.1", "vanilla"],
  ["Skyblock with Friends", "game", "1.19.4", "fabric"],
  ["Modded Adventure", "sword", "1.21.4", "neoforge"],
  ["Speedrun Practice", "game", "1.16.5", "vanilla"],
];

const RESOURCES = [
  ["sodium", "Sodium", "mod"],
  ["lithium", "Lithium", "mod"],
  ["iris", "Iris Shaders", "mod"],
  ["faithful-32x", "Faithful 32x", "resourcepack"],
  ["complementary-reimagined", "Complementary Shaders - Reimagined", "shader"],
].map(([slug, title, type], i) => ({
  slug,
  title,
  icon_url: null,
  resource_type: type,
  enabled: i !== 1,
  version_id: `v${i}abcdefgh`,
  file_name: `${slug}.jar`,
  file_url: null,
}));

async function seedFullWorld(world) {
  const { profile } = await seedAccountAndProfile(world, { name: "Survival", playtime: 125 });
  const data = dataFolder(world);
  const profiles = [
    profile,
    ...MORE_PROFILES.map(([name, icon, version, loader], i) => ({
      ...profile,
      id: `${i + 1}0000000-0000-4000-8000-000000000000`,
      name,
      icon,
      mc_version: version,
      loader_type: loader,
      total_playtime: 30 * (i + 1),
      last_played: "2026-02-01T12:00:00Z",
    })),
  ];
  await writeFile(path.join(data, "profiles.json"), JSON.stringify(profiles, null, 2));
  const instance = path.join(data, "instances", PROFILE_ID);
  await mkdir(instance, { recursive: true });
  await writeFile(path.join(instance, "resources.json"), JSON.stringify(RESOURCES, null, 2));
  await writeFile(
    path.join(data, "settings.json"),
    JSON.stringify(
      {
        default_memory_mb: 4096,
        download_threads: 8,
        close_on_launch: false,
        show_console: false,
        java_paths: [],
        standard_packages: [
          { title: "Sodium", resource_type: "mod" },
          { title: "Iris Shaders", resource_type: "mod" },
          { title: "Mod Menu", resource_type: "mod" },
          { title: "Faithful 32x", resource_type: "resourcepack" },
          { title: "Complementary Shaders - Reimagined", resource_type: "shader" },
        ],
      },
      null,
      2,
    ),
  );
}

describe("every page at the minimum and the default size, in both languages, with the update banner", () => {
  let world;
  let app;
  let stopUpdates;
  let windowId;

  before(async () => {
    world = await createWorld();
    await seedFullWorld(world);
    stopUpdates = await serveUpdate(world, {
      version: "0.2.0",
      download_url: "https://downloads.example.test/fenroclient-0.2.0.zip",
      changelog: "Faster start-up, a new skin preview and fixes for modpack imports",
    });
    app = await world.startApp();
    [windowId] = await waitFor(async () => {
      const found = await windowsOf(app.pid);
      return found.length ? found : null;
    }, "the driven window");
  });
  after(async () => {
    await world?.cleanup();
    await stopUpdates?.();
  });

  async function resize({ width, height }) {
    await xdotool("windowsize", windowId, width, height);
    await waitFor(
      async () => (await app.script("return [innerWidth, innerHeight]")).join("x") === `${width}x${height}`,
      `the page to be ${width} x ${height}`,
      10000,
    );
  }

  /** Waits for the entrance animations and the stores' loads, then runs the check. */
  async function problemsOf(view) {
    await sleep(450); // the 0.3 s fade-in of a page, the 0.25 s entrance of a dialog
    const found = await app.script(FIND_PROBLEMS);
    return found.map((problem) => `${view}: ${problem}`);
  }

  async function openLocale(locale, route) {
    await app.script("localStorage.setItem('fenro-locale', arguments[0])", locale);
    await openRoute(app, route);
    await waitFor(() => textOf(app, "[data-testid=update-banner]"), "the update banner");
  }

  // Each view: how to get there from its route, and what must be on screen before the check.
  const VIEWS = [
    ["/", async () => waitFor(async () => (await textOf(app, "[data-testid=quick-switch]")) !== null, "the quick switch")],
    [
      "/",
      async () => {
        // A crash report of the game's longest excerpt (500 bytes) in the error box, sent as the
        // back end sends it (again until Home has subscribed).
        await waitFor(async () => {
          await app.script(`document.dispatchEvent(new CustomEvent("fenro:event", { detail: JSON.stringify(
            { event: "launch:error", id: 1, payload: "Minecraft crashed (exit code 1): " + "java.lang.IllegalStateException at net.minecraft.client. ".repeat(8) }) }))`);
          return textOf(app, "[data-testid=launch-error]");
        }, "the error box");
      },
      "with a crash report",
    ],
    ["/accounts", async () => waitFor(() => textOf(app, "[data-testid=account-card]"), "the account list")],
    ["/profiles", async () => waitFor(async () => (await app.script("return document.querySelectorAll('main .glass').length")) >= 6, "the instance cards")],
    ...["mod", "resourcepack", "shader", "settings"].map((tab) => [
      "/profiles",
      async () => {
        await waitFor(async () => (await app.script("return document.querySelectorAll('main .glass').length")) >= 6, "the cards");
        await click(app, "main .glass");
        await waitFor(() => textOf(app, "[data-testid=instance-name]"), "the instance view");
        await click(app, `button[data-tab=${tab}]`);
        if (tab !== "settings") {
          await waitFor(async () => /\(\d\)/.test((await textOf(app, `button[data-tab=${tab}]`)) ?? ""), "the resource counts");
          await click(app, "[data-testid=toggle-search]");
          await waitFor(() => app.script("return document.querySelector('[data-testid=search-panel]') !== null"), "the search panel");
        }
      },
      `the instance view, tab ${tab}`,
    ]),
    ["/skins", async () => {}],
    ["/servers", async () => {}],
    ["/cosmetics", async () => {}],
    ["/settings", async () => waitFor(async () => ((await textOf(app, "main")) ?? "").includes("Iris Shaders"), "the standard packages")],
  ];

  for (const size of SIZES) {
    for (const locale of LOCALES) {
      test(`${size.width} x ${size.height}, ${locale === "en" ? "English" : "German"}: nothing cut off, no control row wrapped`, async () => {
        await resize(size);
        const problems = [];
        for (const [route, prepare, label] of VIEWS) {
          await openLocale(locale, route);
          await prepare();
          problems.push(...(await problemsOf(label ?? route)));
        }
        assert.deepEqual(problems, []);
      });
    }
  }

  test("the check itself sees a box cut off, content lost above a scroll start, and a wrapped row", async () => {
    await resize(SIZES[0]);
    await openLocale("en", "/cosmetics");
    // Styles go through the CSSOM: the page's content security policy refuses style attributes.
    await app.script(`
      const make = (tag, css, text, testid) => {
        const el = document.createElement(tag);
        el.style.cssText = css;
        if (text) el.textContent = text;
        if (testid) el.setAttribute("data-testid", testid);
        return el;
      };
      const fixture = make("div", "");
      fixture.id = "layout-fixture";
      const hidden = make("div", "height:40px;overflow:hidden");
      hidden.append(make("p", "margin-top:50px", "hidden below", "below"));
      const scroller = make("div", "height:60px;overflow-y:auto;display:flex;flex-direction:column;justify-content:center");
      scroller.append(make("p", "flex-shrink:0;height:120px", "pushed above", "above"));
      const row = make("div", "display:flex;flex-wrap:wrap;width:160px");
      row.append(make("button", "", "One long label"), make("button", "", "Two long label"));
      // Decoration may leave the window: it is no content.
      const decoration = make("div", "position:fixed;left:-200px;top:0;width:100px;height:100px", "", "decoration");
      decoration.setAttribute("aria-hidden", "true");
      fixture.append(hidden, scroller, row, make("button", "width:40px", "wrapped words"), decoration);
      document.querySelector("main").prepend(fixture);`);
    const problems = await app.script(FIND_PROBLEMS);
    const has = (pattern) => problems.some((p) => pattern.test(p));
    assert.ok(has(/^cut off \(y .*: p\[below\]/), problems.join("\n"));
    assert.ok(has(/^cut off \(y .* of its scrolling .*: p\[above\]/), problems.join("\n"));
    assert.ok(has(/^wrapped row: div "One long labelTwo long label"/), problems.join("\n"));
    assert.ok(has(/^wrapped label: button "wrapped words"/), problems.join("\n"));
    assert.ok(!has(/decoration/), problems.join("\n"));
    await app.script("document.getElementById('layout-fixture').remove()");
    assert.deepEqual(await app.script(FIND_PROBLEMS), []);
  });

  test("screenshots: Home at 900 x 600, the instance view in German (docs/)", async () => {
    const shots = [];
    await resize(SIZES[0]);
    await openLocale("en", "/");
    await waitFor(() => textOf(app, "[data-testid=quick-switch]"), "the quick switch");
    await app.driver.actions().move({ x: 520, y: 330 }).perform();
    await sleep(600);
    shots.push(["home-900x600.png", await app.driver.takeScreenshot()]);

    await resize(SIZES[1]);
    await openLocale("de", "/profiles");
    await waitFor(async () => (await app.script("return document.querySelectorAll('main .glass').length")) >= 6, "the cards");
    await click(app, "main .glass");
    await waitFor(async () => /\(3\)/.test((await textOf(app, "button[data-tab=mod]")) ?? ""), "the instance view");
    await sleep(600);
    shots.push(["instance-de.png", await app.driver.takeScreenshot()]);

    for (const [name, base64] of shots) {
      const png = Buffer.from(base64, "base64");
      assert.equal(png.subarray(1, 4).toString(), "PNG");
      assert.ok(png.length > 10000, `${name}: ${png.length} bytes`);
      const target = process.env.FENRO_UPDATE_SCREENSHOTS === "1" ? path.join(ROOT, "docs", name) : path.join(world.scratch, name);
      await writeFile(target, png);
    }
    await app.script("localStorage.removeItem('fenro-locale')");
  });
});
