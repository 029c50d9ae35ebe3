// The Instances and Skins pages in the real window, against the real back end,
// the fake game services and a fake Modrinth API: profiles created, edited and
// deleted (profiles.json read after each), resources searched and added (two
// quick adds both saved), enabled, disabled and removed (resources.json read
// after each), the standard packages with one missing on the fake, modpack
// import and export through the scripted dialogs and once through the real
// GTK dialog, a hostile archive, and the skin renderer's canvas pixels.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { createRequire } from "node:module";
import { APP_IDENTIFIER, By, ROOT, createWorld, sleep, waitFor, xdotool } from "./harness.mjs";
import { fileBytes, startFakeModrinth } from "../fakes/fake_modrinth.mjs";
import { hostileModpack, readZip, realModpack, skinPng, texel } from "./instances-fixtures.mjs";

const require = createRequire(path.join(ROOT, "ui/package.json"));
const { Origin } = require("selenium-webdriver/lib/input");

/**
 * A world whose back end and page both use the fake Modrinth API. `dialogs`
 * turns the scripted dialog answers on (they are appended later with answer()).
 */
async function instancesWorld({ dialogs = true, settings = null } = {}) {
  const modrinth = await startFakeModrinth();
  const world = await createWorld(dialogs ? { dialogAnswers: [] } : {});
  const endpointsFile = world.env.FENROCLIENT_ENDPOINTS;
  const endpoints = JSON.parse(readFileSync(endpointsFile, "utf8"));
  endpoints.modrinth_api = modrinth.base;
  writeFileSync(endpointsFile, JSON.stringify(endpoints));
  const dataDir = path.join(world.dirs.data, ".fenroclient");
  if (settings) {
    await mkdir(dataDir, { recursive: true });
    writeFileSync(path.join(dataDir, "settings.json"), JSON.stringify(settings, null, 2));
  }
  const app = await world.startApp();
  const ctx = {
    world,
    app,
    modrinth,
    endpoints,
    dataDir,
    driver: app.driver,
    /** Appends scripted answers for the next dialogs (the file is read again at every dialog). */
    answer(...values) {
      const file = world.env.FENRO_DIALOG_ANSWERS;
      writeFileSync(file, readFileSync(file, "utf8") + values.map((v) => JSON.stringify(v)).join("\n") + "\n");
    },
    /** profiles.json as written; [] before the first write (the default profile lives in memory until then). */
    profilesOnDisk() {
      const file = path.join(dataDir, "profiles.json");
      return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : [];
    },
    resourcesOnDisk(id) {
      const file = path.join(dataDir, "instances", id, "resources.json");
      return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null;
    },
    async cleanup() {
      await app.stop();
      await world.cleanup();
      await modrinth.close();
    },
  };
  return ctx;
}

const css = (selector) => By.css(selector);

async function find(driver, selector, what = selector, timeoutMs = 20000) {
  return waitFor(async () => (await driver.findElements(css(selector)))[0], what, timeoutMs, 100);
}

async function gone(driver, selector, what = `${selector} to go`) {
  await waitFor(async () => (await driver.findElements(css(selector))).length === 0, what, 20000, 100);
}

/** An element's text content (WebDriver's own text reads "" while a fade-in runs). */
async function textOf(driver, selector) {
  const element = await find(driver, selector);
  return driver.executeScript("return arguments[0].textContent", element);
}

async function goTo(ctx, route) {
  const link = await find(ctx.driver, `a[href="${route}"]`);
  await link.click();
  await waitFor(async () => (await ctx.driver.getCurrentUrl()).endsWith(route), `the route ${route}`);
}

/** Shows a card's hover buttons and clicks one ("export", "edit", "delete"). */
async function cardAction(ctx, profileId, action) {
  const card = await find(ctx.driver, `[data-profile-id="${profileId}"]`);
  await ctx.driver.actions({ async: true }).move({ origin: card }).perform();
  const button = await card.findElement(css(`[data-action="${action}"]`));
  await waitFor(async () => Number(await button.getCssValue("opacity")) > 0.9, "the card's buttons to show");
  await button.click();
}

async function cardByName(ctx, name) {
  return waitFor(
    () =>
      ctx.app.script(
        `return [...document.querySelectorAll("[data-testid=profile-card]")]
           .find((c) => c.querySelector("[data-testid=profile-name]").textContent === arguments[0])
           ?.dataset.profileId ?? null;`,
        name,
      ),
    `the card of ${name}`,
  );
}

/** Records the page's own shell calls (they travel as "fenro:call" events on the document). */
async function recordPageCalls(ctx) {
  await ctx.app.script(`
    window.__pageCalls = [];
    document.addEventListener("fenro:call", (e) => window.__pageCalls.push(JSON.parse(e.detail)));`);
}

const pageCalls = (ctx, cmd) =>
  ctx.app.script("return (window.__pageCalls ?? []).filter((c) => c.cmd === arguments[0])", cmd);

function profileRecord(name, extra = {}) {
  return {
    id: "",
    name,
    icon: "game",
    mc_version: "1.21.4",
    loader_type: "fabric",
    loader_version: null,
    java_path: null,
    memory_mb: 4096,
    jvm_args: "",
    game_args: "",
    resolution_width: 854,
    resolution_height: 480,
    game_dir: "",
    last_played: null,
    total_playtime: 0,
    created: "",
    ...extra,
  };
}

async function createProfileThroughBackEnd(ctx, name, extra) {
  const reply = await ctx.app.call("create_profile", { profile: profileRecord(name, extra) });
  assert.equal(reply.ok, true, JSON.stringify(reply));
  return reply.value;
}

/** Opens the instance view of `profile` from the Instances page. */
async function openInstance(ctx, profile) {
  await goTo(ctx, "/profiles");
  await (await find(ctx.driver, `[data-profile-id="${profile.id}"]`)).click();
  await find(ctx.driver, '[data-testid="instance-card"]');
}

const rowOf = (slug) => `[data-testid="resource-row"][data-slug="${slug}"]`;
const hitOf = (slug) => `[data-testid="search-hit"][data-slug="${slug}"]`;

/** Types `text` into the instance view's search panel, opening it first when it is closed. */
async function searchFor(ctx, text) {
  const { driver } = ctx;
  if ((await driver.findElements(css('[data-testid="search-panel"]'))).length === 0) {
    await (await find(driver, '[data-testid="toggle-search"]')).click();
  }
  const input = await find(driver, '[data-testid="search-panel"] input');
  await input.clear();
  await input.sendKeys(text);
}

describe("profiles: create, edit and delete in the editor", () => {
  let ctx;
  before(async () => (ctx = await instancesWorld({ dialogs: false })));
  after(async () => ctx?.cleanup());

  test("each change reaches profiles.json", async () => {
    const { driver } = ctx;
    await goTo(ctx, "/profiles");
    const listed = await ctx.app.call("get_profiles");
    assert.equal(listed.ok, true);
    const before = listed.value;

    await (await find(driver, '[data-action="new"]')).click();
    const name = await find(driver, '[data-testid="profile-editor"] input[aria-label="Name"]');
    assert.equal(await name.getAttribute("value"), "New Instance");
    await name.clear();
    await name.sendKeys("<b>W</b>");
    await (await find(driver, '[data-testid="profile-editor"] [data-icon="pickaxe"]')).click();
    await (await find(driver, '[data-testid="profile-editor"] [data-loader="fabric"]')).click();
    // The Fabric list of the fake (one unstable, two stable loaders) fills the Fabric field.
    const fabric = await find(driver, "#fabric-version", "the Fabric version field");
    const options = await fabric.findElements(css("option"));
    assert.deepEqual(await Promise.all(options.map((o) => o.getText())), [
      "Latest Stable",
      "0.16.10",
      "0.16.9 (stable)",
      "0.16.8 (stable)",
    ]);
    await (await find(driver, '[data-testid="editor-save"]')).click();
    await gone(driver, '[data-testid="profile-editor"]', "the editor to close");

    const id = await cardByName(ctx, "<b>W</b>");
    const created = ctx.profilesOnDisk().find((p) => p.id === id);
    assert.ok(created, "the new profile is in profiles.json");
    assert.equal(ctx.profilesOnDisk().length, before.length + 1);
    assert.deepEqual(
      [created.name, created.icon, created.mc_version, created.loader_type, created.loader_version, created.memory_mb],
      ["<b>W</b>", "pickaxe", "1.21.4", "fabric", null, 4096],
    );
    assert.match(created.created, /^\d{4}-\d\d-\d\dT/);
    // Outside-looking text is shown as text.
    assert.equal(await driver.findElements(css(`[data-profile-id="${id}"] b`)).then((l) => l.length), 0);

    await cardAction(ctx, id, "edit");
    const editName = await find(driver, '[data-testid="profile-editor"] input[aria-label="Name"]');
    await editName.clear();
    await editName.sendKeys("Renamed");
    await (await find(driver, '[data-testid="profile-editor"] [data-loader="forge"]')).click();
    await (await find(driver, '[data-testid="editor-save"]')).click();
    await gone(driver, '[data-testid="profile-editor"]', "the editor to close");
    await waitFor(() => ctx.profilesOnDisk().find((p) => p.id === id)?.name === "Renamed", "the rename on disk");
    const edited = ctx.profilesOnDisk().find((p) => p.id === id);
    assert.deepEqual([edited.loader_type, edited.loader_version, edited.created], ["forge", null, created.created]);
    assert.equal(await textOf(driver, `[data-profile-id="${id}"] [data-testid="profile-name"]`), "Renamed");

    await cardAction(ctx, id, "delete");
    await gone(driver, `[data-profile-id="${id}"]`, "the card to go");
    await waitFor(() => !ctx.profilesOnDisk().some((p) => p.id === id), "the profile to leave profiles.json");
    assert.deepEqual(
      ctx.profilesOnDisk().map((p) => p.id),
      before.map((p) => p.id),
    );
  });
});

describe("instance view: resources from the fake Modrinth", () => {
  let ctx;
  let profile;
  before(async () => {
    ctx = await instancesWorld({
      dialogs: false,
      settings: {
        default_memory_mb: 4096,
        download_threads: 8,
        close_on_launch: false,
        show_console: false,
        java_paths: [],
        standard_packages: [
          { title: "Mod Menu", resource_type: "mod" },
          { title: "Missing Mod", resource_type: "mod" },
          { title: "SODIUM", resource_type: "mod" },
          { title: "Faithful 32x", resource_type: "resourcepack" },
        ],
      },
    });
    profile = await createProfileThroughBackEnd(ctx, "Resources", { loader_type: "fabric" });
    await openInstance(ctx, profile);
  });
  after(async () => ctx?.cleanup());

  const onDisk = () => ctx.resourcesOnDisk(profile.id) ?? [];
  const search = (text) => searchFor(ctx, text);

  test("a search hit is added with its fitting version", async () => {
    const { driver, modrinth } = ctx;
    await find(driver, '[data-testid="no-resources"]');
    assert.equal(ctx.resourcesOnDisk(profile.id), null, "no resources.json before the first change");
    await search("sodium");
    await (await find(driver, `${hitOf("sodium")} button`)).click();
    await find(driver, rowOf("sodium"));
    await waitFor(() => onDisk().length === 1, "resources.json with the entry");
    assert.deepEqual(onDisk()[0], {
      slug: "sodium",
      title: "Sodium",
      icon_url: null,
      resource_type: "mod",
      enabled: true,
      version_id: "AANobbMIv0",
      file_name: "sodium-1.21.4.jar",
      file_url: `${modrinth.base}/files/sodium/1.21.4`,
      // What Modrinth says of the file, for the launch to check the download against.
      file_size: fileBytes("/files/sodium/1.21.4").length,
      hashes: {
        sha1: createHash("sha1").update(fileBytes("/files/sodium/1.21.4")).digest("hex"),
        sha512: createHash("sha512").update(fileBytes("/files/sodium/1.21.4")).digest("hex"),
      },
    });
    const searches = modrinth.requests.filter((r) => r.path === "/v2/search");
    assert.deepEqual(JSON.parse(searches.at(-1).query.get("facets")), [
      ["versions:1.21.4"],
      ["project_type:mod"],
      ["categories:fabric"],
    ]);
    assert.equal(searches.at(-1).query.get("limit"), "20");
    // The back end's lookup for the mod carried the profile's loader.
    const lookup = modrinth.requests.find((r) => r.path === "/v2/project/sodium/version" && r.headers["user-agent"] === "FenroClient/0.1.0");
    assert.ok(lookup, "the back end asked for sodium's versions");
    assert.equal(lookup.query.get("loaders"), '["fabric"]');
  });

  test("two quick adds in a row are both saved", async () => {
    const { driver, modrinth } = ctx;
    // Lithium's version lookup answers late, so Iris's add finishes first.
    modrinth.catalogue.find((p) => p.slug === "lithium").lookupDelayMs = 1500;
    await search("i");
    const lithium = await find(driver, `${hitOf("lithium")} button`);
    const iris = await find(driver, `${hitOf("iris")} button`);
    await lithium.click();
    await iris.click();
    await find(driver, rowOf("iris"));
    await find(driver, rowOf("lithium"));
    await waitFor(() => onDisk().length === 3, "three entries on disk", 20000);
    assert.deepEqual(
      onDisk().map((r) => r.slug),
      ["sodium", "iris", "lithium"],
    );
    assert.ok(onDisk().every((r) => r.enabled && r.version_id), JSON.stringify(onDisk()));
  });

  test("disable, enable and remove change resources.json", async () => {
    const { driver } = ctx;
    await (await find(driver, `${rowOf("sodium")} button[title="Disable"]`)).click();
    await waitFor(() => onDisk().find((r) => r.slug === "sodium")?.enabled === false, "sodium disabled on disk");
    const row = await find(driver, rowOf("sodium"));
    await waitFor(async () => (await row.getCssValue("opacity")) === "0.5", "the disabled row at half opacity", 5000);
    assert.deepEqual(
      onDisk().map((r) => r.enabled),
      [false, true, true],
    );
    await (await find(driver, `${rowOf("sodium")} button[title="Enable"]`)).click();
    await waitFor(() => onDisk().find((r) => r.slug === "sodium")?.enabled === true, "sodium enabled on disk");
    // What Modrinth said of each file stays through the page's edits.
    assert.ok(onDisk().every((r) => r.file_size > 0 && r.hashes?.sha1 && r.hashes?.sha512), JSON.stringify(onDisk()));
    await (await find(driver, `${rowOf("lithium")} button[title="Remove"]`)).click();
    await gone(driver, rowOf("lithium"));
    await waitFor(() => !onDisk().some((r) => r.slug === "lithium"), "lithium removed on disk");
    assert.deepEqual(
      onDisk().map((r) => r.slug),
      ["sodium", "iris"],
    );
  });

  test("the information dialog names the required dependency", async () => {
    const { driver } = ctx;
    await (await find(driver, rowOf("sodium"))).click();
    await waitFor(async () => (await textOf(driver, '[data-testid="mod-dependencies"]')).includes("Fabric API"), "the dependency name");
    assert.match(await textOf(driver, '[data-testid="mod-version"]'), /^2\.0\.0\+1\.21\.4$/);
    await (await find(driver, '[data-testid="mod-info"] button[aria-label="Close"]')).click();
    await gone(driver, '[data-testid="mod-info"]');
  });

  test("the standard packages run skips the one the fake lacks and the one already there", async () => {
    const { driver, modrinth } = ctx;
    const before = modrinth.requests.length;
    const button = await find(driver, '[data-testid="install-standards"]');
    await button.click();
    await waitFor(async () => (await button.getText()).includes("Standards installed!"), "the done mark", 30000);
    assert.deepEqual(
      onDisk().map((r) => r.slug),
      ["sodium", "iris", "modmenu"],
    );
    const standardSearches = modrinth.requests
      .slice(before)
      .filter((r) => r.path === "/v2/search")
      .map((r) => [r.query.get("query"), r.query.get("limit")]);
    assert.deepEqual(standardSearches, [
      ["Mod Menu", "1"],
      ["Missing Mod", "1"],
    ]);
    await waitFor(async () => (await button.getText()).includes("Install Standards"), "the button to return", 5000);

    // Texture packs are searched and resolved without a loader.
    await (await find(driver, '[data-tab="resourcepack"]')).click();
    const packs = await find(driver, '[data-testid="install-standards"]');
    await packs.click();
    await waitFor(() => onDisk().some((r) => r.slug === "faithful-32x"), "the texture pack on disk", 30000);
    const faithful = onDisk().find((r) => r.slug === "faithful-32x");
    assert.deepEqual([faithful.resource_type, faithful.file_name], ["resourcepack", "faithful-32x-1.21.4.zip"]);
    const lookup = modrinth.requests.filter((r) => r.path === "/v2/project/faithful-32x/version");
    assert.equal(lookup.at(-1).query.get("loaders"), "[]");
  });
});

describe("instance view: hostile answers from Modrinth", () => {
  let ctx;
  let profile;
  before(async () => {
    ctx = await instancesWorld({ dialogs: false });
    ctx.modrinth.catalogue.push(
      // A required dependency whose project_id is an object, beside a good one.
      { slug: "hostile", id: "HOSTILE1", title: "Hostile Mod", project_type: "mod", loaders: ["fabric"], downloads: 10, dependencies: [{ id: "P7dR8mSH", nested: [1] }, "P7dR8mSH"] },
      // A title with a lone surrogate: valid JSON ("\ud83d"), no valid text.
      { slug: "broken-title", id: "BROKEN01", title: "Broken \ud83d Title", project_type: "mod", loaders: ["fabric"], downloads: 20 },
    );
    profile = await createProfileThroughBackEnd(ctx, "Hostile", { loader_type: "fabric" });
    await openInstance(ctx, profile);
  });
  after(async () => ctx?.cleanup());

  const onDisk = () => ctx.resourcesOnDisk(profile.id) ?? [];

  async function add(text, slug) {
    await searchFor(ctx, text);
    await (await find(ctx.driver, `${hitOf(slug)} button`)).click();
    await find(ctx.driver, rowOf(slug));
  }

  test("a dependency whose project id is an object is left out; the sidebar and the page go on working", async () => {
    const { driver } = ctx;
    await add("hostile", "hostile");
    await waitFor(() => onDisk().some((r) => r.slug === "hostile"), "the entry on disk");
    await (await find(driver, rowOf("hostile"))).click();
    await waitFor(
      async () => (await textOf(driver, '[data-testid="mod-dependencies"]')) === "Fabric API",
      "the good dependency's name, and only it",
    );
    assert.equal(await textOf(driver, '[data-testid="mod-version"]'), "2.0.0+1.21.4");
    assert.equal((await driver.findElements(css('[data-testid="page-error"]'))).length, 0);
    await (await find(driver, '[data-testid="mod-info"] button[aria-label="Close"]')).click();
    await gone(driver, '[data-testid="mod-info"]');

    // The sidebar navigates away and back, and the view works as before.
    await goTo(ctx, "/settings");
    await find(driver, '[data-testid="language-en"]');
    await openInstance(ctx, profile);
    await (await find(driver, `${rowOf("hostile")} button[title="Disable"]`)).click();
    await waitFor(() => onDisk().find((r) => r.slug === "hostile")?.enabled === false, "the entry disabled on disk");
  });

  test("a title with a lone surrogate is saved with U+FFFD, and the next change reaches the disk", async () => {
    const { driver } = ctx;
    await add("broken", "broken-title");
    await waitFor(() => onDisk().some((r) => r.slug === "broken-title"), "the entry on disk");
    assert.equal(onDisk().find((r) => r.slug === "broken-title").title, "Broken \ufffd Title");
    assert.equal(await textOf(driver, `${rowOf("broken-title")} .truncate`), "Broken \ufffd Title");
    await (await find(driver, `${rowOf("broken-title")} button[title="Disable"]`)).click();
    await waitFor(() => onDisk().find((r) => r.slug === "broken-title")?.enabled === false, "the next change on disk");
    await (await find(driver, `${rowOf("hostile")} button[title="Remove"]`)).click();
    await waitFor(() => !onDisk().some((r) => r.slug === "hostile"), "the removal on disk");
    assert.deepEqual(
      onDisk().map((r) => [r.slug, r.enabled]),
      [["broken-title", false]],
    );
    assert.equal((await driver.findElements(css('[data-testid="resources-save-error"]'))).length, 0);
  });
});

/** The entries of an archive the program writes, once it can be read whole. */
function readArchive(file) {
  return waitFor(() => {
    try {
      return readZip(file);
    } catch {
      return null;
    }
  }, `${file} to be readable`);
}

/** Every file or folder below `root` whose name starts with `prefix`. */
function findNamed(root, prefix) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = path.join(dir, name);
      if (name.startsWith(prefix)) found.push(full);
      if (statSync(full, { throwIfNoEntry: false })?.isDirectory()) walk(full);
    }
  };
  walk(root);
  return found;
}

describe("modpacks through the scripted dialogs", () => {
  let ctx;
  let packs;
  before(async () => {
    ctx = await instancesWorld({ dialogs: true });
    packs = path.join(ctx.world.scratch, "packs");
    await mkdir(packs, { recursive: true });
    realModpack(path.join(packs, "Window Pack.mrpack"), ctx.endpoints.modrinth_file_host);
    hostileModpack(path.join(packs, "hostile.mrpack"));
    await goTo(ctx, "/profiles");
    await recordPageCalls(ctx);
  });
  after(async () => ctx?.cleanup());

  test("a real modpack becomes a profile with its resources and override files", async () => {
    const { driver } = ctx;
    ctx.answer(path.join(packs, "Window Pack.mrpack"));
    await (await find(driver, '[data-action="import"]')).click();
    const id = await cardByName(ctx, "Window Pack");
    const [call] = await pageCalls(ctx, "plugin:dialog|open");
    assert.equal(call.args.options.title, "Import Modpack");
    assert.deepEqual(
      call.args.options.filters.map((f) => f.name),
      ["All Modpacks", "Modrinth (.mrpack)", "FenroClient (.fenropack)", "Kestrel (.kestrelpack / .zip)"],
    );
    const stored = ctx.profilesOnDisk().find((p) => p.id === id);
    assert.deepEqual(
      [stored.icon, stored.mc_version, stored.loader_type, stored.loader_version],
      ["game", "1.21.4", "fabric", "0.16.9"],
    );
    const resources = ctx.resourcesOnDisk(id);
    assert.deepEqual(
      resources.map((r) => [r.slug, r.title, r.resource_type, r.file_name]),
      [
        ["AANobbMI", "sodium-fabric-0.6.0", "mod", "sodium-fabric-0.6.0.jar"],
        ["FAITHFUL", "Faithful 32x", "resourcepack", "Faithful 32x.zip"],
      ],
    );
    assert.deepEqual(
      resources.map((r) => [r.file_size, r.hashes]),
      [
        [1000, { sha1: "0".repeat(40) }],
        [2000, { sha1: "1".repeat(40) }],
      ],
    );
    const instance = path.join(ctx.dataDir, "instances", id);
    assert.equal(readFileSync(path.join(instance, "config/sodium-options.json"), "utf8"), '{"quality":"fast"}');
    assert.equal(readFileSync(path.join(instance, "options.txt"), "utf8"), "renderDistance:12\n");
    assert.equal(readFileSync(path.join(instance, "config/client.txt"), "utf8"), "client only\n");
    assert.equal((await driver.findElements(css('[data-testid="page-error"]'))).length, 0);
  });

  test("a hostile archive writes nothing outside its instance folder", async () => {
    const { driver, world } = ctx;
    ctx.answer(path.join(packs, "hostile.mrpack"));
    await (await find(driver, '[data-action="import"]')).click();
    const id = await cardByName(ctx, "Hostile Pack");
    const instance = path.join(ctx.dataDir, "instances", id);
    assert.equal(readFileSync(path.join(instance, "config/kept.txt"), "utf8"), "inside\n");
    assert.deepEqual(findNamed(world.scratch, "escaped"), []);
    // The back end says what it skipped, and the page shows no failure: the import itself succeeded.
    const log = path.join(world.dirs.state, APP_IDENTIFIER, "logs", "fenroclient.log");
    await waitFor(() => existsSync(log) && readFileSync(log, "utf8").includes("[Import] Skipped"), "the skip warning in the log", 10000);
    const skipped = readFileSync(log, "utf8").split("\n").filter((l) => l.includes("[Import] Skipped"));
    assert.equal(skipped.length, 3, skipped.join("\n"));
    assert.ok(skipped.every((l) => l.includes("no plain path inside the instance folder")), skipped.join("\n"));
    assert.equal((await driver.findElements(css('[data-testid="page-error"]'))).length, 0);
  });

  test("a file that is no archive shows the back end's error and the list stays", async () => {
    const { driver } = ctx;
    const notZip = path.join(packs, "notes.mrpack");
    writeFileSync(notZip, "just text\n");
    const count = ctx.profilesOnDisk().length;
    ctx.answer(notZip);
    await (await find(driver, '[data-action="import"]')).click();
    assert.match(await textOf(driver, '[data-testid="page-error"]'), /^Invalid modpack \(not a valid zip\): ./);
    assert.equal(ctx.profilesOnDisk().length, count);
    await (await find(driver, '[data-testid="page-error"] button[aria-label="Dismiss"]')).click();
    await gone(driver, '[data-testid="page-error"]');
  });

  test("export proposes the name, writes the archive, and shows a failure", async () => {
    const { driver } = ctx;
    const id = await cardByName(ctx, "Window Pack");
    const out = path.join(ctx.world.scratch, "exports");
    await mkdir(out, { recursive: true });
    const target = path.join(out, "Window_Pack.mrpack");

    ctx.answer(null);
    await cardAction(ctx, id, "export");
    await waitFor(async () => (await pageCalls(ctx, "plugin:dialog|save")).length === 1, "the save dialog");
    await sleep(300);
    assert.equal((await pageCalls(ctx, "export_mrpack")).length, 0, "a cancelled dialog exports nothing");

    ctx.answer(target);
    await cardAction(ctx, id, "export");
    await waitFor(() => existsSync(target), "the exported archive");
    const [save] = await pageCalls(ctx, "plugin:dialog|save");
    assert.deepEqual(save.args.options, {
      title: "Export Modpack",
      defaultPath: "Window_Pack.fenropack",
      filters: [
        { name: "FenroClient (.fenropack)", extensions: ["fenropack"] },
        { name: "Modrinth (.mrpack)", extensions: ["mrpack"] },
      ],
    });
    await waitFor(async () => (await pageCalls(ctx, "export_mrpack")).length === 1, "the export call");
    const entries = await readArchive(target);
    const names = entries.map(([name]) => name);
    assert.equal(names[0], "modrinth.index.json");
    assert.deepEqual(names.slice(1).sort(), ["overrides/config/client.txt", "overrides/config/sodium-options.json"]);
    const index = JSON.parse(entries[0][1]);
    assert.deepEqual(
      [index.name, index.game, index.formatVersion, index.dependencies],
      ["Window Pack", "minecraft", 1, { "fabric-loader": "0.16.9", minecraft: "1.21.4" }],
    );
    assert.deepEqual(
      index.files.map((f) => f.path),
      ["mods/sodium-fabric-0.6.0.jar", "resourcepacks/Faithful 32x.zip"],
    );

    ctx.answer(path.join(out, "no-such-folder", "x.fenropack"));
    await cardAction(ctx, id, "export");
    assert.match(await textOf(driver, '[data-testid="page-error"]'), /^Cannot create export file: /);
  });
});

describe("modpack export through the real GTK dialog", () => {
  let ctx;
  before(async () => (ctx = await instancesWorld({ dialogs: false })));
  after(async () => ctx?.cleanup());

  test("the chosen path gets the archive", async () => {
    const profile = await createProfileThroughBackEnd(ctx, "Real Dialog #1", { loader_type: "vanilla" });
    await goTo(ctx, "/profiles");
    await recordPageCalls(ctx);
    const target = path.join(ctx.world.dirs.home, "exported.fenropack");
    await cardAction(ctx, profile.id, "export");
    const dialog = await xdotool("search", "--sync", "--onlyvisible", "--name", "Export Modpack");
    const windowId = dialog.split("\n")[0];
    await xdotool("windowactivate", "--sync", windowId);
    await sleep(300);
    // The name field holds the proposed name; replace it with a whole path.
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("type", "--delay", "5", target);
    await sleep(300);
    await xdotool("key", "Return");
    await waitFor(() => existsSync(target) && statSync(target).size > 0, "the archive from the real dialog", 20000);
    const [save] = await pageCalls(ctx, "plugin:dialog|save");
    assert.equal(save.args.options.defaultPath, "Real_Dialog__1.fenropack");
    const entries = await readArchive(target);
    const index = JSON.parse(entries[0][1]);
    assert.deepEqual([index.name, index.dependencies, index.files], ["Real Dialog #1", { minecraft: "1.21.4" }, []]);
  });
});

describe("skins: the drawn canvas", () => {
  let ctx;
  before(async () => {
    ctx = await instancesWorld({ dialogs: false });
    await goTo(ctx, "/skins");
    await find(ctx.driver, "[data-testid=skin-drop]");
  });
  after(async () => ctx?.cleanup());

  /** Drops a PNG on the drop area the way the web view delivers a dropped file. */
  async function dropSkin(name, bytes) {
    await ctx.app.script(
      `const [name, base64] = arguments;
       const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], name, { type: "image/png" }));
       const zone = document.querySelector("[data-testid=skin-drop]");
       zone.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: transfer }));
       zone.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));`,
      name,
      Buffer.from(bytes).toString("base64"),
    );
  }

  /** The preview canvas's size and the RGBA of some of its pixels, once the image is drawn. */
  async function previewPixels(points) {
    return waitFor(
      () =>
        ctx.app.script(
          `const canvas = document.querySelector("[data-testid=skin-preview] canvas");
           if (!canvas) return null;
           const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
           if (!data.some((v, i) => i % 4 === 3 && v > 0)) return null;
           const at = ([x, y]) => [...data.slice((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4)];
           return { width: canvas.width, height: canvas.height, shown: canvas.style.width, pixels: arguments[0].map(at) };`,
          points,
        ),
      "the preview to draw",
    );
  }

  async function equip(index) {
    const entries = await ctx.driver.findElements(css('[data-testid="skin-entry"]'));
    await entries[index].click();
  }

  // [canvas x, canvas y] -> the texel it must show, for the front view.
  const cases = [
    {
      file: "classic.png",
      form: "classic",
      width: 16,
      shown: "100px",
      expect: [
        [[4, 0], [40, 8]], // hat over the head
        [[11, 7], [47, 15]],
        [[4, 8], [20, 20]], // body
        [[0, 8], [44, 20]], // right arm
        [[3, 8], [47, 20]],
        [[12, 8], [36, 52]], // left arm from its own rectangle
        [[15, 19], [39, 63]],
        [[4, 20], [4, 20]], // right leg
        [[8, 20], [20, 52]], // left leg
      ],
    },
    {
      file: "slim.png",
      form: "slim",
      width: 14,
      shown: "88px",
      expect: [
        [[3, 0], [40, 8]],
        [[3, 8], [20, 20]],
        [[0, 8], [44, 20]], // 3-wide arms
        [[2, 8], [46, 20]],
        [[11, 8], [36, 52]],
        [[13, 8], [38, 52]],
        [[7, 20], [20, 52]],
      ],
    },
    {
      file: "legacy.png",
      form: "legacy",
      width: 16,
      shown: "100px",
      expect: [
        [[4, 0], [8, 8]], // no hat layer in the old form
        [[0, 8], [44, 20]],
        [[12, 8], [47, 20]], // left arm: the right arm reversed
        [[15, 8], [44, 20]],
        [[8, 20], [7, 20]], // left leg: the right leg reversed
        [[11, 20], [4, 20]],
      ],
    },
  ];

  test("each form draws its regions at texture resolution", async () => {
    for (const [index, c] of cases.entries()) {
      await dropSkin(c.file, skinPng(c.form));
      await waitFor(async () => (await ctx.driver.findElements(css('[data-testid="skin-entry"]'))).length === index + 1, `${c.file} listed`);
      if (c.form === "slim") {
        const entries = await ctx.driver.findElements(css('[data-testid="skin-entry"]'));
        await (await entries[index].findElement(css('button[title="Toggle slim/classic"]'))).click();
      }
      await equip(index);
      await waitFor(async () => (await textOf(ctx.driver, '[data-testid="skin-preview"]')).includes(c.file.replace(".png", "")), `${c.file} equipped`);
      const drawn = await waitFor(async () => {
        const p = await previewPixels(c.expect.map(([at]) => at));
        return p && p.width === c.width ? p : null;
      }, `${c.file} drawn ${c.width} wide`);
      assert.equal(drawn.height, 32);
      assert.equal(drawn.shown, c.shown);
      assert.deepEqual(
        drawn.pixels,
        c.expect.map(([, from]) => texel(...from)),
        `${c.file}: ${JSON.stringify(drawn.pixels)}`,
      );
    }
  });

  test("dragging steps through the views in order, 40 px each", async () => {
    // The classic skin again, and its right side after one step.
    await equip(0);
    const box = await find(ctx.driver, "[data-testid=skin-preview] [data-skin-side]");
    const side = () => box.getAttribute("data-skin-side");
    await waitFor(async () => (await side()) === "front", "the front view");
    const moveBy = (x) => ctx.driver.actions({ async: true }).move({ origin: Origin.POINTER, x, y: 0 }).perform();
    // Each step must show its view; the page redraws between the pointer events.
    const expectSide = (want) => waitFor(async () => (await side()) === want, `the ${want} view`, 5000);
    await ctx.driver.actions({ async: true }).move({ origin: box }).press().perform();
    for (const [i, want] of ["right", "back", "left", "front"].entries()) {
      await moveBy(40);
      await expectSide(want);
      if (i === 0) {
        const right = await previewPixels([
          [0, 0],
          [2, 8],
          [2, 20],
        ]);
        assert.equal(right.width, 8);
        assert.deepEqual(right.pixels, [texel(32, 8), texel(40, 20), texel(0, 20)]);
      }
    }
    // 20 px back is not yet a step; 21 px is.
    await moveBy(-20);
    await sleep(300);
    assert.equal(await side(), "front");
    await moveBy(-1);
    await expectSide("left");
    // After the release, moving turns nothing.
    await ctx.driver.actions({ async: true }).release().perform();
    await moveBy(80);
    await sleep(300);
    assert.equal(await side(), "left");
    // The list's own small renderer kept its view.
    const small = await find(ctx.driver, '[data-testid="skin-entry"] [data-skin-side]');
    assert.equal(await small.getAttribute("data-skin-side"), "front");
  });
});
