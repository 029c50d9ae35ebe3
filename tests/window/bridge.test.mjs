// The page bridge of the real window: commands through the real dispatch, the permission
// table's refusals, events from a worker thread, and malformed calls.
import assert from "node:assert/strict";
import { closeSync, openSync, readdirSync, readFileSync, symlinkSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { createWorld, sleep, waitFor } from "./harness.mjs";
import { ACCOUNT, PROFILE_ID, seedAccountAndProfile, textOf } from "./page-world.mjs";

describe("the page bridge", () => {
  let world;
  let app;
  before(async () => {
    world = await createWorld();
    app = await world.startApp();
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  test("a command called from the page is answered by the real dispatch", async () => {
    const settings = await app.call("get_settings");
    assert.equal(settings.ok, true, settings.error);
    assert.equal(typeof settings.value, "object");
    assert.ok("download_threads" in settings.value, JSON.stringify(settings.value));

    // A change made through one command is what the next one reads.
    const changed = { ...settings.value, download_threads: 3 };
    const saved = await app.call("update_settings", { settings: changed });
    assert.equal(saved.ok, true, saved.error);
    const again = await app.call("get_settings");
    assert.equal(again.value.download_threads, 3);
  });

  /** Waits until `count` events of `name` accepted by `keep` were collected; answers them. */
  async function awaitEvents(name, keep, count) {
    let kept = [];
    const deadline = Date.now() + 30000;
    while (kept.length < count && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 200));
      kept = (await app.collected(name)).filter(keep);
    }
    return kept;
  }

  function assertDeliveredInOrder(events) {
    // The shell numbers its events: strictly increasing in delivery order.
    for (let i = 1; i < events.length; ++i) assert.ok(events[i].id > events[i - 1].id, `event ${i}`);
  }

  test("1,000 events sent from a worker thread all reach the page, in order", async () => {
    // The fs plugin's watcher reports each change from its own thread through the shell's
    // event channel; 1,000 files made one after another give 1,000 "create" events.
    const watched = path.join(world.appData, "watched");
    await mkdir(watched, { recursive: true });
    await app.collectEvents("fs-watch");
    const watch = await app.call("plugin:fs|watch", { paths: [watched], options: { recursive: false } });
    assert.equal(watch.ok, true, watch.error);
    const names = Array.from({ length: 1000 }, (_, i) => path.join(watched, `file-${String(i).padStart(4, "0")}`));
    for (const name of names) closeSync(openSync(name, "wx"));
    const creates = await awaitEvents(
      "fs-watch",
      (e) => e.payload.rid === watch.value && e.payload.kind === "create",
      names.length,
    );
    assert.deepEqual(
      creates.map((e) => e.payload.path),
      names,
    );
    assertDeliveredInOrder(creates);
    const unwatched = await app.call("plugin:fs|unwatch", { rid: watch.value });
    assert.equal(unwatched.ok, true, unwatched.error);

    // The back end's own event path (the one launch progress takes), driven by the shell's
    // automation-only burst: 1,000 events from one worker thread, payloads 1..1000.
    await app.collectEvents("fenro-test:burst-event");
    const burst = await app.call("plugin:event|emit", { event: "fenro-test:burst", payload: 1000 });
    assert.equal(burst.ok, true, burst.error);
    const events = await awaitEvents("fenro-test:burst-event", () => true, 1000);
    assert.deepEqual(
      events.map((e) => e.payload),
      Array.from({ length: 1000 }, (_, i) => i + 1),
    );
    assertDeliveredInOrder(events);
  });

  test("the permission table admits and refuses calls with its exact texts", async () => {
    const appData = world.appData;
    const inside = path.join(appData, "notes.txt");
    const cases = [
      // [name, args, expected answer]
      ["plugin:window|set_title", { label: "main", value: "x" }, { ok: false, error: "Command plugin:window|set_title not allowed by ACL" }],
      ["plugin:shell|execute", { program: "sh" }, { ok: false, error: "Command plugin:shell|execute not allowed by ACL" }],
      ["plugin:fs|write_text_file", { path: inside, data: "hello" }, { ok: true }],
      ["plugin:fs|read_text_file", { path: inside }, { ok: true, value: "hello" }],
      ["plugin:fs|read_file", { path: `${appData}/../x` }, { ok: false, error: `forbidden path: ${appData}/../x` }],
      ["plugin:fs|read_text_file", { path: `${appData}/sub/../../x` }, { ok: false, error: `forbidden path: ${appData}/sub/../../x` }],
      ["plugin:fs|read_file", { path: path.join(world.dirs.home, "Documents/secret.txt") }, { ok: false, error: `forbidden path: ${path.join(world.dirs.home, "Documents/secret.txt")}` }],
      ["plugin:http|fetch", { clientConfig: { url: world.fakesUrl + "/mc/game/version_manifest_v2.json", method: "GET" } }, { ok: false, error: `url not allowed on the configured scope: ${world.fakesUrl}/mc/game/version_manifest_v2.json` }],
      ["plugin:app|name", {}, { ok: true, value: "FenroClient" }],
      ["plugin:app|version", {}, { ok: true, value: "0.1.0" }],
      ["plugin:app|identifier", {}, { ok: true, value: "dev.orlimet.fenroclient" }],
      ["no_such_command", {}, { ok: false, error: "Command no_such_command not found" }],
    ];
    for (const [name, args, expected] of cases) {
      const reply = await app.call(name, args);
      assert.equal(reply.ok, expected.ok, `${name}: ${JSON.stringify(reply)}`);
      if ("error" in expected) assert.equal(reply.error, expected.error, name);
      if ("value" in expected) assert.deepEqual(reply.value, expected.value, name);
    }
  });

  test("links planted in the data folder lead none of the page's fs calls outside", async () => {
    // a -> c/d stays inside; b -> a file outside; out -> the folder outside.
    const appData = world.appData;
    const outside = path.join(world.scratch, "outside");
    await mkdir(path.join(outside, "inner"), { recursive: true });
    await writeFile(path.join(outside, "secret.txt"), "outside");
    await mkdir(path.join(appData, "c/d"), { recursive: true });
    await writeFile(path.join(appData, "c/kept.txt"), "kept");
    symlinkSync("c/d", path.join(appData, "a"));
    symlinkSync(path.join(outside, "secret.txt"), path.join(appData, "b"));
    symlinkSync(outside, path.join(appData, "out"));
    const outsideTree = () =>
      readdirSync(outside, { recursive: true }).sort().map((name) => {
        const full = path.join(outside, name);
        return [name, name.endsWith("secret.txt") ? readFileSync(full, "utf8") : ""];
      });
    const before = outsideTree();

    const planted = [
      `${appData}/a/../b`, // the folded path's own link leads out, the path as given stays inside
      `${appData}/a/./../b`,
      `${appData}/a/../out/secret.txt`, // a link to a folder outside in the middle
      `${appData}/out/secret.txt`,
      `${appData}/out/inner`,
      `${appData}/b`,
    ];
    const kept = path.join(appData, "c/kept.txt");
    const calls = [
      ["plugin:fs|read_text_file", (p) => ({ path: p })],
      ["plugin:fs|read_file", (p) => ({ path: p })],
      ["plugin:fs|write_text_file", (p) => ({ path: p, data: "from the page" })],
      ["plugin:fs|write_file", (p) => ({ path: p, data: [65] })],
      ["plugin:fs|open", (p) => ({ path: p, options: { write: true, append: true } })],
      ["plugin:fs|truncate", (p) => ({ path: p })],
      ["plugin:fs|read_dir", (p) => ({ path: p })],
      ["plugin:fs|stat", (p) => ({ path: p })],
      ["plugin:fs|exists", (p) => ({ path: p })],
      ["plugin:fs|mkdir", (p) => ({ path: p, options: { recursive: true } })],
      ["plugin:fs|remove", (p) => ({ path: p, options: { recursive: true } })],
      ["plugin:fs|rename", (p) => ({ oldPath: p, newPath: path.join(appData, "moved") })],
      ["plugin:fs|rename", (p) => ({ oldPath: kept, newPath: p })],
      ["plugin:fs|copy_file", (p) => ({ fromPath: kept, toPath: p })],
      ["plugin:fs|watch", (p) => ({ paths: [p], options: { recursive: true } })],
    ];
    for (const given of planted) {
      for (const [name, args] of calls) {
        const reply = await app.call(name, args(given));
        assert.deepEqual([reply.ok, reply.error], [false, `forbidden path: ${given}`], `${name} ${given}`);
      }
    }
    assert.deepEqual(outsideTree(), before);
    assert.equal(readFileSync(kept, "utf8"), "kept");

    // The same calls inside the folder do arrive (so the refusals above can fail).
    const inside = await app.call("plugin:fs|read_text_file", { path: `${appData}/a/../c/kept.txt` });
    assert.deepEqual([inside.ok, inside.value], [true, "kept"]);
  });

  test("malformed calls each get a clear error and the shell keeps answering", async () => {
    const tenMegabytes = "x".repeat(10 * 1024 * 1024);
    const bigCall = JSON.stringify({ id: 77, cmd: "get_settings", args: { blob: tenMegabytes } });
    const cases = [
      // [detail text, id the reply carries, expected error (exact text or pattern)]
      ["this is not JSON", null, /^call refused: not JSON: /],
      [JSON.stringify({ id: 71, cmd: "get_settings", args: [1, 2] }), 71, "invalid args for command get_settings: the arguments must be a JSON object"],
      [JSON.stringify({ id: 72, cmd: "get_settings", args: "text" }), 72, "invalid args for command get_settings: the arguments must be a JSON object"],
      [JSON.stringify({ id: 73, cmd: 5, args: {} }), 73, 'call refused: "cmd" is not a text'],
      ["[1, 2, 3]", null, "call refused: not a JSON object"],
      // Valid JSON to the page, not to the shell's reader: still answered to its id.
      [JSON.stringify({ id: 78, cmd: "get_settings", args: { text: "\ud83d" } }), 78, /^call refused: not JSON: /],
      [bigCall, 77, `call refused: ${Buffer.byteLength(bigCall)} bytes is more than the limit of 8388608`],
      [JSON.stringify({ id: 74, cmd: "no_such_command", args: {} }), 74, "Command no_such_command not found"],
      [JSON.stringify({ id: 75, cmd: "plugin:fs|no_such_operation", args: {} }), 75, "Command plugin:fs|no_such_operation not allowed by ACL"],
      [JSON.stringify({ id: 76, cmd: "plugin:window|unknown_to_the_window", args: {} }), 76, "Command plugin:window|unknown_to_the_window not allowed by ACL"],
    ];
    for (const [detail, id, expected] of cases) {
      const reply = await app.callRaw(detail, id, 20000);
      const label = detail.slice(0, 80);
      assert.notEqual(reply.timeout, true, `no answer to ${label}`);
      assert.equal(reply.ok, false, label);
      if (expected instanceof RegExp) assert.match(reply.error, expected, label);
      else assert.equal(reply.error, expected, label);

      const alive = await app.call("get_settings");
      assert.equal(alive.ok, true, `after ${label}: ${JSON.stringify(alive)}`);
    }
  });
});

describe("calls the page makes before the setup hook has run", () => {
  let world;
  let app;
  let gate;
  before(async () => {
    // The program's setup waits (its event loop running) until the gate file exists.
    world = await createWorld();
    gate = path.join(world.scratch, "setup-gate");
    world.env.FENRO_TEST_SETUP_GATE = gate;
    await seedAccountAndProfile(world);
    app = await world.startApp();
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  test("are held until setup has run, then each is answered from the loaded state", async () => {
    // The page is up, its own first loads (accounts, profiles, settings) are out; one more call.
    await app.script(`
      window.__early = null;
      const id = 5050;
      document.addEventListener("fenro:reply", (event) => {
        const reply = JSON.parse(event.detail);
        if (reply.id === id) window.__early = reply;
      });
      document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify({ id, cmd: "get_profiles", args: {} }) }));`);
    await sleep(1500);
    assert.equal(await app.script("return window.__early"), null, "answered before setup");
    assert.equal(await textOf(app, "h1"), "Welcome back!", "the page's own loads answered before setup");

    await writeFile(gate, "");
    const early = await waitFor(() => app.script("return window.__early"), "the early call's answer");
    assert.equal(early.ok, true, early.error);
    assert.deepEqual(
      early.value.map((profile) => profile.id),
      [PROFILE_ID],
    );
    // The page's own start-up loads were held too, and answered: it greets the stored account.
    await waitFor(async () => (await textOf(app, "h1")) === `Hey, ${ACCOUNT.username}!`, "the greeting");
  });
});
