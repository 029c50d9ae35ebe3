// The window tests' harness: the real program in its real window, driven through
// WebKitWebDriver, with every outside service faked.  Run inside the display that
// scripts/window-tests.sh provides (DISPLAY set, openbox running, a private D-Bus
// session); FENRO_BUILD_DIR names the build folder (default: build).
//
//   const world = await createWorld({ dialogAnswers: ["/tmp/x.mrpack", null], env: {...} });
//   const app = await world.startApp();        // WebDriver session, page ready
//   const reply = await app.call("get_settings", {});   // {ok: true, value} | {ok: false, error}
//   ...
//   await world.cleanup();                      // stops everything it started, removes the scratch folder
//
// A world is one scratch home: HOME, XDG_* and JAVA_HOME point into it; the fake
// services program (tests/fakes) runs for it and FENROCLIENT_ENDPOINTS names its
// endpoints file; the system browser is a recording handler (desktop file +
// mimeapps.list) whose opened addresses `world.openedAddresses()` answers; scripted
// dialog answers (one JSON value per line) go to FENRO_DIALOG_ANSWERS when given.
//
// world.startApp() starts WebKitWebDriver, which starts the program with
// --automation (or, given {binary}, that program: a wrapper that records the exit
// status, say); world.spawnProgram(args) starts the program directly (exit-status
// and window-manager tests; given {through}, by way of a command such as setpriv).  The X helpers (windowsOf, geometry, frameExtents,
// normalHints, screenshotRgb) read the test display.

import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, writeFile, chmod } from "node:fs/promises";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const BUILD = path.resolve(process.env.FENRO_BUILD_DIR ?? path.join(ROOT, "build"));
export const PROGRAM = path.join(BUILD, "src/app/fenroclient");
export const FAKE_SERVICES = path.join(BUILD, "tests/fakes/fenro_fake_services");
export const APP_IDENTIFIER = "dev.orlimet.fenroclient";

const require = createRequire(path.join(ROOT, "ui/package.json"));
const { WebDriver, Capabilities, By } = require("selenium-webdriver");
export { By };
const seleniumHttp = require("selenium-webdriver/http");

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a truthy value; throws `what` after `timeoutMs`. */
export async function waitFor(probe, what, timeoutMs = 20000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(intervalMs);
  }
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/** Whether the process runs (a zombie counts as ended). */
export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return false;
  }
}

/** Direct children of a process (from /proc). */
export function childrenOf(pid) {
  const children = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
      if (text) children.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // the process is gone
  }
  return children;
}

/** Sends SIGTERM, then SIGKILL after `graceMs`, and waits until the process is gone. */
async function stopProcess(child, graceMs = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
  await exited;
  clearTimeout(timer);
}

// ---- X helpers (the test display) ------------------------------------------

/** Visible top-level windows of a process, as decimal X ids. */
export async function windowsOf(pid) {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]);
    return stdout.split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/** Absolute position and size of a window's client area. */
export async function geometry(windowId) {
  const { stdout } = await run("xwininfo", ["-id", windowId]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
  };
}

/** One property of a window as xprop prints it ("" when unset). */
export async function windowProperty(windowId, property) {
  const { stdout } = await run("xprop", ["-id", windowId, property]);
  return stdout.includes("not found") || stdout.includes("no such atom") ? "" : stdout.trim();
}

/** The window manager's frame around the window: [left, right, top, bottom]. */
export async function frameExtents(windowId) {
  const text = await windowProperty(windowId, "_NET_FRAME_EXTENTS");
  const match = /=\s*(\d+), (\d+), (\d+), (\d+)/.exec(text);
  return match ? match.slice(1).map(Number) : null;
}

/** The minimum size the window asks for (WM_NORMAL_HINTS), or null. */
export async function minimumSize(windowId) {
  const { stdout } = await run("xprop", ["-id", windowId, "WM_NORMAL_HINTS"]);
  const match = /minimum size: (\d+) by (\d+)/.exec(stdout);
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

/** The whole screen as raw RGB bytes, with its size. */
export async function screenshotRgb(scratch) {
  const file = path.join(scratch, `screen-${Date.now()}.rgb`);
  await run("import", ["-window", "root", "-depth", "8", `rgb:${file}`]);
  const { stdout } = await run("xwininfo", ["-root"]);
  const width = Number(/Width:\s+(\d+)/.exec(stdout)[1]);
  const height = Number(/Height:\s+(\d+)/.exec(stdout)[1]);
  const bytes = await readFile(file);
  await rm(file, { force: true });
  return { width, height, bytes, at: (x, y) => [...bytes.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)] };
}

export async function xdotool(...args) {
  const { stdout } = await run("xdotool", args.map(String));
  return stdout.trim();
}

// ---- the world ---------------------------------------------------------------

/**
 * A scratch home with the fake services and the recording browser.
 * options.dialogAnswers: scripted dialog answers (omit for the real GTK dialogs).
 * options.env: more environment for the program.
 */
export async function createWorld(options = {}) {
  for (const file of [PROGRAM, FAKE_SERVICES]) {
    if (!existsSync(file)) throw new Error(`${file} is missing: build first`);
  }
  const scratch = await mkdtemp(path.join(tmpdir(), "fenro-window-"));
  const dirs = {
    home: path.join(scratch, "home"),
    data: path.join(scratch, "data"),
    config: path.join(scratch, "config"),
    state: path.join(scratch, "state"),
    cache: path.join(scratch, "cache"),
    runtime: path.join(scratch, "runtime"),
    java: path.join(scratch, "java"),
    bin: path.join(scratch, "bin"),
  };
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true, mode: 0o700 });
  const appData = path.join(dirs.data, APP_IDENTIFIER);

  // The system browser: a recorder registered as the default handler of every
  // scheme the shell may open.
  const openedLog = path.join(scratch, "opened.log");
  const recorder = path.join(dirs.bin, "record-open");
  await writeFile(recorder, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${openedLog}'; done\n`);
  await chmod(recorder, 0o755);
  const schemes = ["http", "https", "mailto", "tel", "ftp"];
  await mkdir(path.join(dirs.data, "applications"), { recursive: true });
  await writeFile(
    path.join(dirs.data, "applications", "fenro-test-recorder.desktop"),
    "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n" +
      `Exec=${recorder} %u\nMimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}text/html;\n`,
  );
  await writeFile(
    path.join(dirs.config, "mimeapps.list"),
    "[Default Applications]\n" +
      schemes.map((s) => `x-scheme-handler/${s}=fenro-test-recorder.desktop\n`).join("") +
      "text/html=fenro-test-recorder.desktop\n",
  );

  // The outside services.
  const endpointsFile = path.join(scratch, "endpoints.json");
  const fakes = spawn(FAKE_SERVICES, ["--endpoints", endpointsFile], { stdio: ["ignore", "pipe", "inherit"] });
  const fakesUrl = await new Promise((resolve, reject) => {
    let out = "";
    fakes.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(out.split("\n")[0].trim());
    });
    fakes.once("exit", (code) => reject(new Error(`fake services exited with ${code}`)));
  });

  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? "",
    WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? "1",
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_STATE_HOME: dirs.state,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_DATA_DIRS: "/usr/share",
    JAVA_HOME: dirs.java,
    FENROCLIENT_ENDPOINTS: endpointsFile,
    LANG: "C.UTF-8",
    ...options.env,
  };
  if (options.dialogAnswers) {
    const answers = path.join(scratch, "dialog-answers.jsonl");
    await writeFile(answers, options.dialogAnswers.map((a) => JSON.stringify(a)).join("\n") + "\n");
    env.FENRO_DIALOG_ANSWERS = answers;
  }

  const started = []; // {stop()} of everything started for this world, newest last

  const world = {
    scratch,
    dirs,
    appData,
    env,
    fakesUrl,

    /** Addresses the recording browser was asked to open, in order. */
    async openedAddresses() {
      try {
        return (await readFile(openedLog, "utf8")).split("\n").filter(Boolean);
      } catch {
        return [];
      }
    },

    /**
     * The program started directly: {pid, child, exited: Promise<{code, signal}>, output()}.
     * Stopped by cleanup() if still running.  `through`: a command that runs the program in its
     * place (its arguments follow), e.g. ["setpriv", ...options, "--"]; it must exec the program,
     * so that pid is the program's.
     */
    spawnProgram(args = [], extraEnv = {}, { through = [] } = {}) {
      const [command, ...before] = [...through, PROGRAM];
      const child = spawn(command, [...before, ...args], {
        env: { ...env, ...extraEnv },
        stdio: ["ignore", "pipe", "pipe"],
      });
      let stdout = "";
      let stderr = "";
      child.stdout.on("data", (chunk) => (stdout += chunk));
      child.stderr.on("data", (chunk) => (stderr += chunk));
      const exited = new Promise((resolve) =>
        child.once("exit", (code, signal) => resolve({ code, signal })),
      );
      started.push({ stop: () => stopProcess(child) });
      return { pid: child.pid, child, exited, output: () => ({ stdout, stderr }) };
    },

    /**
     * WebKitWebDriver driving the program (--automation); resolves once the page is ready.
     * options.binary: what the driver starts instead of the program (it passes the arguments on);
     * app.pid is then that process.
     */
    async startApp(extraArgs = [], { binary = PROGRAM } = {}) {
      const port = await freePort();
      const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
        env,
        stdio: ["ignore", "ignore", "pipe"],
      });
      let driverLog = "";
      driverProcess.stderr.on("data", (chunk) => (driverLog += chunk));
      const serverUrl = `http://127.0.0.1:${port}`;
      await waitFor(async () => (await fetch(`${serverUrl}/status`)).ok, "WebKitWebDriver to listen", 15000);

      const capabilities = new Capabilities({
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...extraArgs] },
      });
      const executor = new seleniumHttp.Executor(new seleniumHttp.HttpClient(serverUrl));
      let driver;
      try {
        driver = await WebDriver.createSession(executor, capabilities);
        await driver.getSession();
      } catch (error) {
        await stopProcess(driverProcess);
        throw new Error(`no WebDriver session: ${error.message}\n${driverLog}`);
      }
      const pid = await waitFor(() => childrenOf(driverProcess.pid)[0], "the program to start", 10000);

      const app = makeApp(driver, pid);
      let stopped = false;
      app.stop = async () => {
        if (stopped) return;
        stopped = true;
        await driver.quit().catch(() => {});
        await stopProcess(driverProcess);
        // WebKitWebDriver ends its browser with the session; make sure of it.
        if (isAlive(pid)) {
          process.kill(pid, "SIGTERM");
          await waitFor(() => !isAlive(pid), "the program to end", 5000).catch(() => process.kill(pid, "SIGKILL"));
        }
      };
      started.push(app);
      await app.waitReady();
      return app;
    },

    /** Stops everything this world started, newest first, and removes the scratch folder. */
    async cleanup() {
      for (const item of started.reverse()) await item.stop().catch(() => {});
      await stopProcess(fakes);
      await rm(scratch, { recursive: true, force: true });
    },
  };
  return world;
}

// ---- the page ------------------------------------------------------------------

let nextTestCallId = 1_000_000_000; // far above the page's own call ids

function makeApp(driver, pid) {
  const app = {
    driver,
    pid,

    /** Runs a script (text or function body) in the page's main world. */
    script(body, ...args) {
      return driver.executeScript(body, ...args);
    },

    /** Waits for the page's root to be rendered. */
    async waitReady(timeoutMs = 30000) {
      await waitFor(
        () => driver.executeScript("return (document.querySelector('#root')?.childElementCount ?? 0) > 0"),
        "the page to render its root",
        timeoutMs,
        100,
      );
    },

    /**
     * Sends a "fenro:call" event whose detail is exactly `detail` (any text) and
     * answers the parsed "fenro:reply" detail carrying `id`, or {timeout: true}.
     */
    async callRaw(detail, id, timeoutMs = 15000) {
      return driver.executeAsyncScript(
        `const [detail, id, timeoutMs, done] = arguments;
         const timer = setTimeout(() => { document.removeEventListener("fenro:reply", onReply); done({ timeout: true }); }, timeoutMs);
         function onReply(event) {
           let reply;
           try { reply = JSON.parse(event.detail); } catch { return; }
           if (reply.id !== id) return;
           clearTimeout(timer);
           document.removeEventListener("fenro:reply", onReply);
           done(reply);
         }
         document.addEventListener("fenro:reply", onReply);
         document.dispatchEvent(new CustomEvent("fenro:call", { detail }));`,
        detail,
        id,
        timeoutMs,
      );
    },

    /** Calls a command or "plugin:" operation: {ok: true, value} | {ok: false, error} | {timeout: true}. */
    async call(cmd, args = {}, timeoutMs = 15000) {
      const id = nextTestCallId++;
      return app.callRaw(JSON.stringify({ id, cmd, args }), id, timeoutMs);
    },

    /** Starts collecting "fenro:event" details of one event name in the page. */
    async collectEvents(name) {
      await driver.executeScript(
        `const name = arguments[0];
         window.__fenroCollected ??= {};
         const list = (window.__fenroCollected[name] = []);
         document.addEventListener("fenro:event", (event) => {
           const detail = JSON.parse(event.detail);
           if (detail.event === name) list.push(detail);
         });`,
        name,
      );
    },

    /** The events collected so far for `name`. */
    collected(name) {
      return driver.executeScript("return window.__fenroCollected?.[arguments[0]] ?? []", name);
    },
  };
  return app;
}
