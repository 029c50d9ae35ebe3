// The Settings page in the real window against the real back end: Java
// detection of fake runtimes found through JAVA_HOME and PATH, memory and
// download threads with their bounds, the behaviour boxes and the
// standard-package lists (searching a fake Modrinth), each change leaving the
// whole record in settings.json, a failed save that shows its error and loses
// nothing, the look controls, and the language and cursor glow kept across a
// restart of the program.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync } from "node:fs";
import { chmod, mkdir, readFile, symlink, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createWorld, waitFor } from "./harness.mjs";
import { By, Key, clickNav, dataFolder, textOf } from "./page-world.mjs";
import { startFakeModrinth } from "../fakes/fake_modrinth.mjs";

const SEEDED = {
  default_memory_mb: 4096,
  download_threads: 8,
  close_on_launch: false,
  show_console: false,
  java_paths: [{ path: "/opt/custom-java/bin/java", version: "21.0.1", is_auto: false }],
  standard_packages: [{ title: "sodium", resource_type: "mod" }],
};

/** A runtime whose java prints `line` on its error output for "-version" (after `delay` seconds). */
async function fakeRuntime(bin, line, delay = 0) {
  await mkdir(bin, { recursive: true });
  const program = path.join(bin, "java");
  await writeFile(program, `#!/bin/sh\n${delay ? `sleep ${delay}\n` : ""}echo '${line}' >&2\n`);
  await chmod(program, 0o755);
  return program;
}

// A folder nothing can be created in: read-only permissions, and for root (whom
// permissions do not stop) the immutable attribute as well.
function lockFolder(folder) {
  chmodSync(folder, 0o500);
  if (process.getuid?.() === 0) execFileSync("chattr", ["+i", folder]);
}

function unlockFolder(folder) {
  if (process.getuid?.() === 0) execFileSync("chattr", ["-i", folder], { stdio: "ignore" });
  chmodSync(folder, 0o700);
}

// What the program and the WebDriver start by name.
const TOOLS = ["WebKitWebDriver", "sh", "sleep"];

function whichOnPath(program) {
  return execFileSync("sh", ["-c", `command -v ${program}`], { encoding: "utf8" }).trim();
}

describe("Settings", () => {
  let world;
  let app;
  let modrinth;
  let javaHome;
  let onPath;
  let settingsFile;

  before(async () => {
    modrinth = await startFakeModrinth();
    world = await createWorld();
    // The search path: two fake runtimes first, then the system's folders
    // without any of this machine's Java (its tools linked one by one).
    const tools = path.join(world.scratch, "tools");
    await mkdir(tools, { recursive: true });
    for (const tool of TOOLS) await symlink(whichOnPath(tool), path.join(tools, tool));
    const binA = path.join(world.scratch, "runtime-a");
    const binB = path.join(world.scratch, "runtime-b");
    onPath = [
      [await fakeRuntime(binA, 'java version "1.8.0_301"'), "1.8.0_301"],
      [await fakeRuntime(binB, 'openjdk version "17.0.9" 2023-10-17'), "17.0.9"],
    ];
    world.env.PATH = [binA, binB, tools].join(":");
    // JAVA_HOME's runtime answers slowly, so a detection can be seen running.
    javaHome = await fakeRuntime(path.join(world.dirs.java, "bin"), 'openjdk version "21.0.2" 2024-01-16', 1);

    const endpointsFile = world.env.FENROCLIENT_ENDPOINTS;
    const endpoints = JSON.parse(await readFile(endpointsFile, "utf8"));
    endpoints.modrinth_api = modrinth.base;
    await writeFile(endpointsFile, JSON.stringify(endpoints));
    await mkdir(dataFolder(world), { recursive: true });
    settingsFile = path.join(dataFolder(world), "settings.json");
    await writeFile(settingsFile, JSON.stringify(SEEDED, null, 2));

    app = await world.startApp();
    await openSettings();
  });
  after(async () => {
    // An immutable folder would outlive the clean-up.
    if (world) unlockFolder(dataFolder(world));
    await world?.cleanup();
    await modrinth?.close();
  });

  async function openSettings() {
    await clickNav(app, "/settings");
    await waitFor(() => app.script("return document.querySelector('[data-testid=default-memory]')?.disabled === false"), "the settings to load");
  }

  const onDisk = async () => JSON.parse(await readFile(settingsFile, "utf8"));
  const el = (selector) => app.driver.findElement(By.css(selector));
  const script = (body, ...args) => app.script(body, ...args);

  /** Waits until settings.json holds exactly `expected`. */
  async function diskHolds(expected, what) {
    await waitFor(async () => JSON.stringify(await onDisk()) === JSON.stringify(expected), what).catch(async (error) => {
      assert.deepEqual(await onDisk(), expected, `${what}: ${error.message}`);
    });
  }

  /** Focuses a range control and presses one key on it. */
  async function pressOn(testId, key) {
    await script("document.querySelector(arguments[0]).focus()", `[data-testid=${testId}]`);
    await app.driver.actions().sendKeys(key).perform();
  }

  let record = { ...SEEDED };

  test("Java detection lists the fake runtimes of JAVA_HOME first and of PATH in its order; Detect waits for the running one", async () => {
    const rows = () =>
      script(
        "return [...document.querySelectorAll('[data-testid=java-row]')].map((r) => [r.querySelector('[data-testid=java-path]').textContent, r.querySelector('[data-testid=java-version]').textContent])",
      );
    await waitFor(async () => (await rows()).length >= 3, "the detected runtimes", 30000);
    const found = await rows();
    assert.deepEqual(found[0], [javaHome, "Java 21.0.2"]);
    assert.deepEqual(found.slice(-2), onPath.map(([p, v]) => [p, `Java ${v}`]));

    // The launcher keeps what each runtime answered while its program is unchanged:
    // written anew, JAVA_HOME's runtime is asked (slowly) again.
    await fakeRuntime(path.join(world.dirs.java, "bin"), 'openjdk version "21.0.2" 2024-01-16', 1);
    await el("[data-testid=detect-java]").click();
    assert.equal(await script("return document.querySelector('[data-testid=detect-java]').disabled"), true);
    assert.equal(await script("return document.querySelector('[data-testid=detect-java] svg').classList.contains('animate-spin')"), true);
    await waitFor(() => script("return document.querySelector('[data-testid=detect-java]').disabled === false"), "the detection to end", 30000);
    assert.deepEqual(await rows(), found);
  });

  test("memory and download threads stop at their bounds; each step leaves the whole record on disk", async () => {
    const bounds = await script(
      "return ['default-memory', 'download-threads'].map((id) => { const e = document.querySelector(`[data-testid=${id}]`); return [e.min, e.max, e.step]; })",
    );
    assert.deepEqual(bounds, [
      ["1024", "16384", "512"],
      ["1", "32", "1"],
    ]);
    for (const [testId, key, field, value, label] of [
      ["default-memory", Key.END, "default_memory_mb", 16384, "Default Memory: 16384MB"],
      ["default-memory", Key.HOME, "default_memory_mb", 1024, "Default Memory: 1024MB"],
      ["default-memory", Key.ARROW_RIGHT, "default_memory_mb", 1536, "Default Memory: 1536MB"],
      ["download-threads", Key.END, "download_threads", 32, "Download Threads: 32"],
      ["download-threads", Key.HOME, "download_threads", 1, "Download Threads: 1"],
      ["download-threads", Key.ARROW_RIGHT, "download_threads", 2, "Download Threads: 2"],
    ]) {
      await pressOn(testId, key);
      record = { ...record, [field]: value };
      await diskHolds(record, `${field} = ${value}`);
      assert.equal(await textOf(app, `[data-testid=${testId}-label]`), label);
    }
  });

  test("the behaviour boxes save their fields", async () => {
    await el("[data-testid=close-on-launch]").click();
    record = { ...record, close_on_launch: true };
    await diskHolds(record, "close on launch");
    await el("[data-testid=show-console]").click();
    record = { ...record, show_console: true };
    await diskHolds(record, "show console");
  });

  test("the standard-package lists search Modrinth by their type, add and remove", async () => {
    const list = (type) => el(`[data-testid=standards-${type}]`);
    // A button of a list, brought into the page's view first as a player scrolls to it: the
    // driver's own scrolling takes a button a pixel inside the page's scroll box as shown,
    // and where typing left that box scrolled depends on when the window last drew.
    const press = async (type, label) => {
      const button = await (await list(type)).findElement(By.css(`[aria-label='${label}']`));
      await script("arguments[0].scrollIntoView({ block: 'center' })", button);
      await button.click();
    };
    const heading = (type) => textOf(app, `[data-testid=standards-${type}] [data-testid=standards-heading]`);
    assert.equal(await heading("mod"), "Standard Mods (1)");
    const modSearch = await (await list("mod")).findElement(By.css("input"));
    assert.equal(await modSearch.getAttribute("placeholder"), "Search standard mods on Modrinth...");
    await modSearch.sendKeys("lith");
    const hits = (type) =>
      script(
        "return [...document.querySelectorAll(`[data-testid=standards-${arguments[0]}] [data-testid=standards-hit]`)].map((h) => h.textContent)",
        type,
      );
    await waitFor(async () => (await hits("mod")).length === 1, "the mod hits");
    assert.deepEqual(await hits("mod"), ["LithiumLithium from the fake catalogue2K"]);
    const search = modrinth.requests.filter((r) => r.path === "/v2/search").at(-1);
    assert.deepEqual([search.query.get("query"), search.query.get("limit"), search.query.get("facets")], ["lith", "12", '[["project_type:mod"]]']);

    await press("mod", "Add Lithium");
    record = { ...record, standard_packages: [...record.standard_packages, { title: "Lithium", resource_type: "mod" }] };
    await diskHolds(record, "Lithium added");
    assert.equal(await heading("mod"), "Standard Mods (2)");

    const shaderSearch = await (await list("shader")).findElement(By.css("input"));
    await shaderSearch.sendKeys("compl");
    await waitFor(async () => (await hits("shader")).length === 1, "the shader hits");
    assert.match((await hits("shader"))[0], /^Complementary Shaders/);
    assert.equal(modrinth.requests.filter((r) => r.path === "/v2/search").at(-1).query.get("facets"), '[["project_type:shader"]]');
    await press("shader", "Add Complementary Shaders");
    record = {
      ...record,
      standard_packages: [...record.standard_packages, { title: "Complementary Shaders", resource_type: "shader" }],
    };
    await diskHolds(record, "the shader added");

    await press("mod", "Remove sodium");
    record = { ...record, standard_packages: record.standard_packages.filter((p) => p.title !== "sodium") };
    await diskHolds(record, "sodium removed");
    assert.equal(await heading("mod"), "Standard Mods (1)");
    assert.equal(await heading("shader"), "Standard Shaders (1)");
  });

  test("a failed save shows its error, the control returns and settings.json keeps the last record", async () => {
    const before = await readFile(settingsFile, "utf8");
    lockFolder(dataFolder(world));
    try {
      await el("[data-testid=show-console]").click();
      await waitFor(() => textOf(app, "[data-testid=settings-save-error-text]"), "the save error");
      assert.match(await textOf(app, "[data-testid=settings-save-error-text]"), /^Write error: /);
      assert.equal(await script("return document.querySelector('[data-testid=show-console]').checked"), true);
      assert.equal(await readFile(settingsFile, "utf8"), before);
    } finally {
      unlockFolder(dataFolder(world));
    }
    await pressOn("download-threads", Key.ARROW_RIGHT);
    record = { ...record, download_threads: 3 };
    await diskHolds(record, "the next save");
    await waitFor(async () => (await textOf(app, "[data-testid=settings-save-error]")) === null, "the error to go");
  });

  test("presets, accent, orbs, blur and the cursor glow act on the window at once", async () => {
    const computed = (selector, property) =>
      script("return getComputedStyle(document.querySelector(arguments[0])).getPropertyValue(arguments[1]).trim()", selector, property);
    const presets = await app.driver.findElements(By.css("[data-testid=bg-preset]"));
    await presets[5].click();
    // The frame paints the background on its outermost element.
    assert.equal(await computed("#root > div", "background-color"), "rgb(8, 16, 24)");
    assert.equal(await computed(".bg-orbs", "--orb-color"), "rgba(50,150,255,0.06)");
    const accents = await app.driver.findElements(By.css("[data-testid=accent-color]"));
    await accents[5].click();
    assert.equal(await computed("h1", "color"), "rgb(255, 204, 68)");

    await el("[data-testid=orbs-toggle]").click();
    assert.equal(await computed(".bg-orbs", "display"), "none");
    await el("[data-testid=orbs-toggle]").click();
    assert.notEqual(await computed(".bg-orbs", "display"), "none");
    await el("[data-testid=blur-toggle]").click();
    assert.equal(await computed(":root", "--glass-blur"), "0px");
    await el("[data-testid=blur-toggle]").click();
    assert.equal(await computed(":root", "--glass-blur"), "24px");

    assert.equal(await textOf(app, "[data-testid=glow-size-label]"), "Glow size: 150px");
    await pressOn("glow-size", Key.END);
    assert.equal(await textOf(app, "[data-testid=glow-size-label]"), "Glow size: 400px");
    assert.equal(await computed(":root", "--glow-size"), "400px");
    await el("[data-testid=glow-toggle]").click();
    assert.equal(await computed(".cursor-glow", "display"), "none");
    assert.deepEqual(await script("return [localStorage.getItem('glow-enabled'), localStorage.getItem('glow-size')]"), ["false", "400"]);
  });

  test("the language switches at once and, with the glow choice, is kept after a restart", async () => {
    await el("[data-testid=language-de]").click();
    assert.equal(await textOf(app, "h1"), "Einstellungen");
    assert.equal(await textOf(app, "[data-testid=standards-mod] [data-testid=standards-heading]"), "Standard-Mods (1)");
    assert.equal(await textOf(app, 'a.nav-link[href="/settings"]'), "Einstellungen");

    await app.stop();
    app = await world.startApp();
    assert.equal(await textOf(app, 'a.nav-link[href="/settings"]'), "Einstellungen");
    await openSettings();
    assert.equal(await textOf(app, "h1"), "Einstellungen");
    assert.equal(await script("return document.querySelector('[data-testid=language-de]').classList.contains('glass-btn-primary')"), true);
    assert.equal(await script("return document.querySelector('[data-testid=glow-toggle]').checked"), false);
    assert.equal(await script("return getComputedStyle(document.querySelector('.cursor-glow')).display"), "none");
    assert.equal(await script("return getComputedStyle(document.documentElement).getPropertyValue('--glow-size').trim()"), "400px");
    // The look of the last run is gone with its document; the settings record is not.
    assert.equal(await script("return getComputedStyle(document.querySelector('#root > div')).backgroundColor"), "rgb(14, 14, 14)");
    assert.equal(await textOf(app, "[data-testid=download-threads-label]"), "Download Threads: 3");
    assert.deepEqual(await onDisk(), record);
  });
});
