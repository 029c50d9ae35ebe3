// The title bar's window operations and the drag region, seen by the window manager, the
// page's storage across a restart, and files in the data folder that would hold the window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { createWorld, geometry, isAlive, sleep, waitFor, windowProperty, windowsOf, xdotool } from "./harness.mjs";

describe("window operations from the page", () => {
  let world;
  let app;
  let window;
  before(async () => {
    world = await createWorld();
    app = await world.startApp();
    [window] = await waitFor(async () => {
      const found = await windowsOf(app.pid);
      return found.length ? found : null;
    }, "the driven window");
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  const state = () => windowProperty(window, "_NET_WM_STATE");

  test("maximize toggles, minimize hides, and the queries say so", async () => {
    const normal = await geometry(window);
    assert.equal((await app.call("plugin:window|toggle_maximize", { label: "main" })).ok, true);
    await waitFor(async () => /MAXIMIZED_VERT/.test(await state()), "the window to be maximized", 5000);
    assert.deepEqual(await app.call("plugin:window|is_maximized", { label: "main" }).then((r) => r.value), true);
    const maximized = await geometry(window);
    assert.ok(maximized.width > normal.width && maximized.height > normal.height, JSON.stringify(maximized));

    assert.equal((await app.call("plugin:window|toggle_maximize", { label: "main" })).ok, true);
    await waitFor(async () => !/MAXIMIZED/.test(await state()), "the window to be restored", 5000);
    assert.deepEqual(await geometry(window), normal);

    assert.equal((await app.call("plugin:window|minimize", { label: "main" })).ok, true);
    await waitFor(async () => /HIDDEN/.test(await state()), "the window to be minimized", 5000);
    await xdotool("windowactivate", "--sync", window);
    await waitFor(async () => !/HIDDEN/.test(await state()), "the window to come back", 5000);
  });

  test("a press on the drag region moves the window; a double press maximizes it", async () => {
    await app.script(`
      document.querySelector("#test-drag")?.remove();
      const bar = document.createElement("div");
      bar.id = "test-drag";
      bar.setAttribute("data-drag-region", "");
      bar.style.cssText = "position:fixed;left:0;top:0;width:100%;height:40px;background:#345;z-index:99999";
      document.body.appendChild(bar);`);
    const start = await geometry(window);
    await xdotool("mousemove", "--sync", start.x + 400, start.y + 20);
    await xdotool("mousedown", 1);
    await sleep(150);
    for (let step = 1; step <= 8; ++step) {
      await xdotool("mousemove", "--sync", start.x + 400 + step * 15, start.y + 20 + step * 10);
      await sleep(30);
    }
    await xdotool("mouseup", 1);
    const moved = await waitFor(async () => {
      const now = await geometry(window);
      return now.x !== start.x || now.y !== start.y ? now : null;
    }, "the window to move", 5000);
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [120, 80]);
    assert.deepEqual([moved.width, moved.height], [start.width, start.height]);

    await xdotool("mousemove", "--sync", moved.x + 400, moved.y + 20);
    await xdotool("click", "--repeat", 2, "--delay", 80, 1);
    await waitFor(async () => /MAXIMIZED_VERT/.test(await state()), "a double press to maximize", 5000);
    await app.call("plugin:window|toggle_maximize", { label: "main" });
    await waitFor(async () => !/MAXIMIZED/.test(await state()), "the window to be restored", 5000);
  });

  test("what the page stores survives a restart of the program", async () => {
    await app.script("localStorage.setItem('fenro-test', 'kept across runs')");
    await app.stop();
    app = await world.startApp();
    assert.equal(await app.script("return localStorage.getItem('fenro-test')"), "kept across runs");
  });

  test("a FIFO or a device in the data folder is refused at once and the window answers the next call", async (t) => {
    // Read on the window's thread, a FIFO nobody writes would hold it for ever, and a device like
    // /dev/zero would fill its memory.
    const fifo = path.join(world.appData, "fifo");
    execFileSync("mkfifo", [fifo]);
    const special = [[fifo, "a FIFO"]];
    const device = path.join(world.appData, "zero");
    try {
      execFileSync("mknod", [device, "c", "1", "5"], { stdio: "pipe" });
      special.push([device, "a character device"]);
    } catch (error) {
      t.diagnostic(`no character device (mknod needs root): ${error.message}`);
    }
    // A window that does not answer cannot answer WebDriver either: past 10 s the program is ended,
    // so that the test fails instead of waiting with it.
    const answered = async (cmd, args) => {
      let timer;
      const hung = new Promise((resolve) => (timer = setTimeout(() => resolve(null), 10000)));
      const reply = await Promise.race([app.call(cmd, args, 5000), hung]);
      clearTimeout(timer);
      if (reply === null) {
        process.kill(app.pid, "SIGKILL");
        assert.fail(`${cmd} ${JSON.stringify(args)}: the window did not answer within 10 s`);
      }
      return reply;
    };
    const plain = path.join(world.appData, "plain.txt");
    await writeFile(plain, "plain");
    for (const [file, kind] of special) {
      for (const op of ["read_text_file", "read_file"]) {
        const reply = await answered(`plugin:fs|${op}`, { path: file });
        assert.deepEqual(
          [reply.ok, reply.error, reply.timeout],
          [false, `failed to read file ${file}: not a regular file but ${kind}`, undefined],
          `${op} ${file}`,
        );
        const next = await answered("plugin:fs|read_text_file", { path: plain });
        assert.deepEqual([next.ok, next.value], [true, "plain"], `the call after ${op} ${file}`);
      }
    }
  });

  test("the title bar's close ends the program", async () => {
    const pid = app.pid;
    // The window may be gone before an answer could come back: send the call and look.
    await app
      .script(`document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify(
        { id: 5150, cmd: "plugin:window|close", args: { label: "main" } }) }));`)
      .catch(() => {}); // WebDriver may report the window it drove as gone
    await waitFor(async () => (await windowsOf(pid)).length === 0, "the window to go", 10000);
    await waitFor(() => !isAlive(pid), "the program to end", 10000);
  });
});
