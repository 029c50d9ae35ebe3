// The page bridge of the real window: commands through the real dispatch, the permission
// table's refusals, events from a worker thread, and malformed calls.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { createWorld } from "./harness.mjs";

describe("the page bridge", () => {
  let world;
  let app;
  before(async () => {
    world = await createWorld({ env: { FENRO_TEST_EVENT_BURST: "1000" } });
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

  test("1,000 events sent from a worker thread all reach the page, in order", async () => {
    await app.collectEvents("test:burst");
    const started = await app.call("__test_event_burst");
    assert.equal(started.ok, true, started.error);
    const events = await (async () => {
      const deadline = Date.now() + 30000;
      for (;;) {
        const got = await app.collected("test:burst");
        if (got.length >= 1000 || Date.now() > deadline) return got;
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    })();
    assert.equal(events.length, 1000);
    assert.deepEqual(
      events.map((e) => e.payload.index),
      Array.from({ length: 1000 }, (_, i) => i),
    );
    // The shell numbers its events: strictly increasing in delivery order.
    for (let i = 1; i < events.length; ++i) assert.ok(events[i].id > events[i - 1].id);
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
      [bigCall, null, `call refused: ${Buffer.byteLength(bigCall)} bytes is more than the limit of 8388608`],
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
