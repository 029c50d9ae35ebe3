// A file dropped on the window from outside (a file manager's drag and drop) must not
// take the page away: the web view would otherwise navigate to the dropped file.  The
// drop is a real one: fenro_drag_source offers the file by XDND and xdotool's pointer
// carries it onto the window, so WebKit receives it as from any file manager.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { APP_IDENTIFIER, BUILD, createWorld, geometry, sleep, waitFor, windowsOf, xdotool } from "./harness.mjs";

const DRAG_SOURCE = path.join(BUILD, "tests/fakes/fenro_drag_source");

/** Starts the drag source offering `file`; resolves with it and the middle of its window. */
async function startDragSource(env, file) {
  if (!existsSync(DRAG_SOURCE)) throw new Error(`${DRAG_SOURCE} is missing: build first`);
  const child = spawn(DRAG_SOURCE, [file], { env, stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  const ready = await waitFor(() => /ready (\d+) (\d+)\n/.exec(output), "the drag source's window", 10000);
  return { child, x: Number(ready[1]), y: Number(ready[2]), output: () => output };
}

/**
 * Presses in the source, carries the pointer to (x, y) in steps, and releases there once the
 * page has seen the drag move over it at (x, y): released earlier, on a busy machine WebKit
 * may not yet know the drag is over its page and lets the drop fall through unhandled.
 */
async function dragTo(app, source, x, y) {
  await xdotool("mousemove", "--sync", source.x, source.y);
  await xdotool("mousedown", 1);
  const steps = 20;
  for (let i = 1; i <= steps; ++i) {
    const px = Math.round(source.x + ((x - source.x) * i) / steps);
    const py = Math.round(source.y + ((y - source.y) * i) / steps);
    await xdotool("mousemove", px, py);
    await sleep(40);
  }
  await waitFor(() => app.script("return window.__dragOvers > 0"), "the page to see the drag arrive", 20000);
  const overs = await app.script("return window.__dragOvers");
  // A last small step at the target: its dragover tells that WebKit has caught up with the pointer.
  for (const dx of [1, 0]) {
    await xdotool("mousemove", Math.round(x) + dx, Math.round(y));
    await sleep(100);
  }
  await waitFor(
    async () => (await app.script("return window.__dragOvers")) > overs,
    "the page to see the drag at its drop point",
    20000,
  );
  await xdotool("mouseup", 1);
}

async function shellLog(world) {
  const folder = path.join(world.dirs.state, APP_IDENTIFIER, "logs");
  let text = "";
  for (const name of existsSync(folder) ? await readdir(folder) : []) {
    text += await readFile(path.join(folder, name), "utf8");
  }
  return text;
}

describe("a file dropped on the window", () => {
  let world;
  let app;
  let source;
  before(async () => {
    world = await createWorld();
    app = await world.startApp();
  });
  after(async () => {
    source?.child.kill("SIGTERM");
    await world.cleanup();
  });

  test("passes over the page as a drag, and the page stays where it was", async () => {
    const dropped = path.join(world.scratch, "dropped-note.txt");
    await writeFile(dropped, "not a page\n");
    const [window] = await waitFor(async () => {
      const found = await windowsOf(app.pid);
      return found.length ? found : null;
    }, "the driven window");
    const placed = await geometry(window);
    const before = await app.script("return location.href");

    // What the page sees of the drag (the listeners leave every default as it is).
    await app.script(`
      window.__dragSeen = [];
      window.__dragOvers = 0;
      document.addEventListener("dragenter", (event) =>
        window.__dragSeen.push([...event.dataTransfer.types].join(",")), true);
      document.addEventListener("dragover", () => ++window.__dragOvers, true);`);

    source = await startDragSource(world.env, dropped);
    const refusal = `Refused a navigation to "file://${dropped}"`;
    // WebKit asked for the file (the drop happened) and, as it would on a plain page, tried
    // to open it; the shell refused, and the page is still the launcher's.  The drop is
    // synthetic: on a machine as busy as CI's (the window tests run beside the ASan suite)
    // WebKit now and then lets one fall through without trying to open anything, which
    // leaves the page as it was too, so an unanswered drop is tried again.
    let refused = false;
    for (let attempt = 1; attempt <= 3 && !refused; ++attempt) {
      const sentBefore = source.output().split("sent ").length;
      await dragTo(app, source, placed.x + placed.width / 2, placed.y + placed.height / 2);
      await waitFor(
        () => source.output().split("sent ").length > sentBefore && source.output().includes(`sent file://${dropped}`),
        "the drop to ask for the file",
        10000,
      );
      refused = await waitFor(async () => (await shellLog(world)).includes(refusal), "the refusal", 15000, 100).catch(
        () => false,
      );
    }
    assert.ok(refused, `the shell never logged: ${refusal}`);
    await sleep(500);
    assert.equal(await app.script("return location.href"), before);
    assert.equal(await app.script("return document.querySelector('#root').childElementCount > 0"), true);
    // The same document as before the drop, and the drag passed through its page.
    const seen = await app.script("return window.__dragSeen ?? null");
    assert.ok(Array.isArray(seen), "the page was replaced");
    assert.ok(seen.some((types) => types.includes("text/uri-list")), `drag types seen: ${JSON.stringify(seen)}`);
  });
});
