// What leaves the page: links to the system browser, frames of other origins, and the
// native dialogs (scripted, and the real GTK ones answered with xdotool: a file chooser, the
// page's alert and confirm).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { By, createWorld, sleep, waitFor, windowsOf, xdotool } from "./harness.mjs";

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

  test("a _blank link to a web, mail or phone address goes to the system handler once; the page stays", async () => {
    // Seen after the shell's own handler on the document: whether it took the click.
    await app.script(`
      window.__blankClicks = [];
      window.addEventListener("click", (event) => {
        if (event.target.closest?.("#test-link")) window.__blankClicks.push(event.defaultPrevented);
      });`);
    // Only the handler opens mail and phone addresses: the web view's new-window request
    // (its fallback for a _blank link) lets web addresses through alone.
    const addresses = ["https://example.com/from-blank-link", "mailto:player@example.com", "tel:0123456789"];
    for (const address of addresses) {
      const before = await world.openedAddresses();
      await clickLink(address, "_blank");
      await waitFor(
        async () => (await world.openedAddresses()).includes(address),
        `the recording browser to get ${address}`,
      );
      await sleep(1500); // a second opening of the same click would be here by now
      assert.deepEqual((await world.openedAddresses()).slice(before.length), [address]);
    }
    assert.deepEqual(await app.script("return window.__blankClicks"), [true, true, true]);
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

describe("the real GTK dialogs", () => {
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

  /** What the program's dialogs say, from the accessibility bus: [{role, labels, buttons}]. */
  const dialogTexts = async () => {
    const script = path.join(path.dirname(fileURLToPath(import.meta.url)), "dialog_texts.py");
    const { stdout } = await promisify(execFile)("/usr/bin/python3", [script, String(app.pid)], { timeout: 20000 });
    return JSON.parse(stdout);
  };
  /** The program's window that was not there before, once it shows. */
  const newWindow = (before, what) =>
    waitFor(async () => (await windowsOf(app.pid)).find((id) => !before.includes(id)), what);
  async function press(windowId, key) {
    await xdotool("windowactivate", "--sync", windowId);
    await sleep(300);
    await xdotool("key", "--clearmodifiers", key);
  }

  test("alert shows the page's text in a native message dialog, and the page goes on at once", async () => {
    const before = await windowsOf(app.pid);
    const text = "Your modpack <b>Skyblock</b> is ready";
    // alert returns before the dialog is answered (the script would wait here otherwise).
    assert.equal(await app.script("return String(window.alert(arguments[0]))", text), "undefined");
    const dialog = await newWindow(before, "the message dialog");
    await waitFor(async () => (await dialogTexts()).length === 1, "the dialog on the accessibility bus");
    assert.deepEqual(await dialogTexts(), [{ role: "alert", labels: [text], buttons: ["OK"] }]);
    await press(dialog, "Return");
    await waitFor(async () => !(await windowsOf(app.pid)).includes(dialog), "the dialog to close");
  });

  test("confirm shows a native question and resolves to the answer: OK with Return, Cancel with Escape", async () => {
    for (const [key, expected] of [
      ["Return", true],
      ["Escape", false],
    ]) {
      const before = await windowsOf(app.pid);
      await app.script(`
        window.__confirmed = "waiting";
        const answer = window.confirm("Remove the instance Survival?");
        window.__confirmIsPromise = answer instanceof Promise;
        answer.then((value) => (window.__confirmed = value), (error) => (window.__confirmed = "error: " + error));`);
      const dialog = await newWindow(before, "the question dialog");
      await waitFor(async () => (await dialogTexts()).length === 1, "the dialog on the accessibility bus");
      assert.deepEqual(await dialogTexts(), [{ role: "alert", labels: ["Remove the instance Survival?"], buttons: ["Cancel", "OK"] }]);
      assert.deepEqual(await app.script("return [window.__confirmIsPromise, window.__confirmed]"), [true, "waiting"]);
      await press(dialog, key);
      const answered = await waitFor(
        async () => {
          const value = await app.script("return window.__confirmed");
          return value === "waiting" ? null : { value };
        },
        `the answer to ${key}`,
      );
      assert.equal(answered.value, expected, key);
      await waitFor(async () => !(await windowsOf(app.pid)).includes(dialog), "the dialog to close");
    }
  });
});
