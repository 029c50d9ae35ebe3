// What leaves the page: links to the system browser, frames of other origins, and the
// native file dialogs (scripted, and once the real GTK dialog answered with xdotool).
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { By, createWorld, sleep, waitFor, xdotool } from "./harness.mjs";

describe("links and frames", () => {
  let world;
  let app;
  before(async () => {
    world = await createWorld({ dialogAnswers: ["/home/player/pack.mrpack", null, ["/a.mrpack", "/b.mrpack"]] });
    app = await world.startApp();
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  /** Puts a link into the page and clicks it as a user would; answers the page's marker afterwards. */
  async function clickLink(href, target) {
    await app.script(
      `const [href, target] = arguments;
       window.__fenroStay = "still here";
       document.querySelector("#test-link")?.remove();
       const link = document.createElement("a");
       link.id = "test-link";
       link.href = href;
       if (target) link.target = target;
       link.innerHTML = "<span id='test-link-inner'>open</span>";
       link.style.cssText = "position:fixed;left:300px;top:300px;width:200px;height:60px;display:block;background:#ccc;z-index:99999";
       document.body.appendChild(link);`,
      href,
      target,
    );
    // A click on an element inside the link counts for the link.
    await app.driver.findElement(By.id("test-link-inner")).click();
  }

  async function stillOnThePage() {
    return app.script("return [location.href, window.__fenroStay ?? null]");
  }

  test("a _blank https link opens through the system handler and the page stays", async () => {
    await clickLink("https://example.com/from-blank-link", "_blank");
    await waitFor(
      async () => (await world.openedAddresses()).includes("https://example.com/from-blank-link"),
      "the recording browser to get the address",
    );
    assert.deepEqual(await stillOnThePage(), ["app://localhost/", "still here"]);
  });

  test("the same link without _blank, and an ftp link with _blank, are left to the web view", async () => {
    const before = await world.openedAddresses();
    await clickLink("https://example.com/no-target", null);
    await clickLink("ftp://example.com/file.txt", "_blank");
    await sleep(2000);
    assert.deepEqual(await world.openedAddresses(), before);
    // The web view refuses to navigate the page away from its own origin.
    assert.deepEqual(await stillOnThePage(), ["app://localhost/", "still here"]);
  });

  test("a frame of another origin inside the page reaches no command and no operation", async () => {
    const fromFrame = path.join(world.appData, "written-by-frame.txt");
    const fromFrameSettings = 7;
    await app.script(`
      document.querySelector("#test-frame")?.remove();
      const frame = document.createElement("iframe");
      frame.id = "test-frame";
      frame.sandbox = "allow-scripts";        // an opaque origin: not the page's
      frame.srcdoc = "<p>other origin</p>";
      document.body.appendChild(frame);
      return new Promise((resolve) => frame.addEventListener("load", resolve));`);
    await app.driver.switchTo().frame(await app.driver.findElement(By.id("test-frame")));
    try {
      const attempts = await app.script(
        `const [file, threads] = arguments;
         const calls = [
           { id: 1, cmd: "plugin:fs|write_text_file", args: { path: file, data: "frame" } },
           { id: 2, cmd: "update_settings", args: { settings: { download_threads: threads } } },
         ];
         const seen = [];
         document.addEventListener("fenro:reply", (event) => seen.push(event.detail));
         for (const call of calls) document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify(call) }));
         const handlers = window.webkit?.messageHandlers;
         const tries = { origin: String(window.origin), handlers: typeof handlers, parent: "", posted: [] };
         for (const name of ["fenro", "bridge", "ipc", "external"]) {
           try {
             handlers?.[name]?.postMessage(JSON.stringify(calls[0]));
             if (handlers?.[name]) tries.posted.push(name);
           } catch (error) {
             tries.posted.push(name + ": " + error);
           }
         }
         try {
           parent.document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify(calls[0]) }));
           tries.parent = "reached the parent";
         } catch (error) {
           tries.parent = String(error.name);
         }
         return new Promise((resolve) => setTimeout(() => resolve({ ...tries, seen }), 1500));`,
        fromFrame,
        fromFrameSettings,
      );
      assert.equal(attempts.origin, "null", "the frame should have an opaque origin");
      assert.deepEqual(attempts.posted, [], "the frame sees a message handler");
      assert.equal(attempts.parent, "SecurityError");
      assert.deepEqual(attempts.seen, [], "the frame got an answer");
    } finally {
      await app.driver.switchTo().defaultContent();
    }
    // Nothing reached the dispatch: no file written, no setting changed.
    await sleep(1000);
    assert.equal(existsSync(fromFrame), false);
    const settings = await app.call("get_settings");
    assert.notEqual(settings.value.download_threads, fromFrameSettings);

    // The same call from the page itself does arrive (so the check above can fail).
    const fromPage = path.join(world.appData, "written-by-page.txt");
    const written = await app.call("plugin:fs|write_text_file", { path: fromPage, data: "page" });
    assert.equal(written.ok, true, written.error);
    assert.equal(existsSync(fromPage), true);
  });

  test("a frame of an http origin is not even loaded into the page", async () => {
    const address = `${world.fakesUrl}/mc/game/version_manifest_v2.json`;
    await app.script(
      `document.querySelector("#test-frame")?.remove();
       const frame = document.createElement("iframe");
       frame.id = "test-frame";
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      address,
    );
    await sleep(1500);
    await app.driver.switchTo().frame(await app.driver.findElement(By.id("test-frame")));
    try {
      const inside = await app.script("return [String(location.href), document.body?.innerText ?? ''];");
      assert.notEqual(inside[0], address);
      assert.doesNotMatch(inside[1], /latest/);
    } finally {
      await app.driver.switchTo().defaultContent();
    }
  });

  test("file dialogs answer with the scripted choices", async () => {
    const picked = await app.call("plugin:dialog|open", { options: { title: "Import" } });
    assert.deepEqual([picked.ok, picked.value], [true, "/home/player/pack.mrpack"]);
    const cancelled = await app.call("plugin:dialog|save", { options: { title: "Export" } });
    assert.deepEqual([cancelled.ok, cancelled.value], [true, null]);
    const many = await app.call("plugin:dialog|open", { options: { multiple: true } });
    assert.deepEqual([many.ok, many.value], [true, ["/a.mrpack", "/b.mrpack"]]);
  });
});

describe("the real GTK file dialog", () => {
  let world;
  let app;
  before(async () => {
    world = await createWorld(); // no scripted answers: the dialog shows
    app = await world.startApp();
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  test("answered with the keyboard, it gives the page the chosen file", async () => {
    const folder = path.join(world.dirs.home, "packs");
    await mkdir(folder, { recursive: true });
    const chosen = path.join(folder, "chosen.mrpack");
    await writeFile(chosen, "PK");

    await app.script(`
      window.__dialogAnswer = null;
      const id = 424242;
      document.addEventListener("fenro:reply", (event) => {
        const reply = JSON.parse(event.detail);
        if (reply.id === id) window.__dialogAnswer = reply;
      });
      document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify(
        { id, cmd: "plugin:dialog|open", args: { options: { title: "Pick a modpack test" } } }) }));`);
    const dialog = await xdotool("search", "--sync", "--onlyvisible", "--name", "Pick a modpack test");
    const windowId = dialog.split("\n")[0];
    await xdotool("windowactivate", "--sync", windowId);
    await sleep(300);
    await xdotool("key", "--clearmodifiers", "ctrl+l");
    await sleep(200);
    await xdotool("type", "--delay", "5", chosen);
    await sleep(300);
    await xdotool("key", "Return");
    const answer = await waitFor(() => app.script("return window.__dialogAnswer"), "the dialog's answer", 20000, 100);
    assert.deepEqual([answer.ok, answer.value], [true, chosen]);
  });
});
