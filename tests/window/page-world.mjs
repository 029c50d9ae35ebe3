// Shared set-up of the page's window tests: a data folder seeded with an
// account and a profile, a fake Java that runs the fake game, a tiny update
// server, and small readers of the page.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, realpathSync } from "node:fs";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import path from "node:path";
import { BUILD, ROOT, waitFor } from "./harness.mjs";

const require = createRequire(path.join(ROOT, "ui/package.json"));
export const { By, Key, Origin } = require("selenium-webdriver");

/** The launcher's data folder inside a world. */
export const dataFolder = (world) => path.join(world.dirs.data, ".fenroclient");

function findOnPath(program) {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(dir, program);
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error(`${program} is not on PATH`);
}

let gameClasses = null;

/** The fake game's classes: the build's, else compiled once into a folder of this run. */
export function fakeGameClasses(scratchRoot) {
  if (gameClasses) return gameClasses;
  const built = path.join(BUILD, "src/minecraft/fake_game_classes");
  if (existsSync(path.join(built, "fenro/fakegame/FakeGame.class"))) return (gameClasses = built);
  const out = path.join(scratchRoot, "fake_game_classes");
  mkdirSync(out, { recursive: true });
  const sources = path.join(ROOT, "tests/fakes/fake_game");
  const files = readdirSync(sources).filter((f) => f.endsWith(".java")).map((f) => path.join(sources, f));
  execFileSync(findOnPath("javac"), ["-encoding", "UTF-8", "-d", out, ...files]);
  return (gameClasses = out);
}

/**
 * JAVA_HOME of the world becomes a runtime whose java answers "-version" with
 * Java 21 and runs everything else on the JDK that compiled the fake game.
 */
export async function writeFakeJava(world) {
  const realJava = path.join(path.dirname(realpathSync(findOnPath("javac"))), "java");
  const program = path.join(world.dirs.java, "bin", "java");
  await mkdir(path.dirname(program), { recursive: true });
  await writeFile(
    program,
    "#!/bin/sh\n" +
      'if [ "$1" = "-version" ]; then\n' +
      "  echo 'openjdk version \"21.0.2\" 2024-01-16' >&2\n" +
      "  exit 0\n" +
      "fi\n" +
      `exec '${realJava}' "$@"\n`,
  );
  await chmod(program, 0o755);
}

export const ACCOUNT = { uuid: "0f3c6d1e2b7a4c59a1d2e3f405162738", username: "Steve" };
export const PROFILE_ID = "8d1f0b52-6c2e-4f0a-9a51-3b7e2c1d4e5f";

/** Writes accounts.json with one active account and profiles.json with one vanilla profile playing the fake game. */
export async function seedAccountAndProfile(world, { name = "Survival", playtime = 125 } = {}) {
  const data = dataFolder(world);
  await mkdir(data, { recursive: true });
  await writeFile(
    path.join(data, "accounts.json"),
    JSON.stringify([{ uuid: ACCOUNT.uuid, username: ACCOUNT.username, skin_url: null, is_active: true }], null, 2),
  );
  const gameDir = path.join(world.scratch, "game");
  await mkdir(gameDir, { recursive: true });
  const profile = {
    id: PROFILE_ID,
    name,
    icon: "sword",
    mc_version: "1.21.4",
    loader_type: "vanilla",
    loader_version: null,
    java_path: null,
    memory_mb: 256,
    jvm_args: `-Xbootclasspath/a:${fakeGameClasses(path.dirname(world.scratch))}`,
    game_args: "",
    resolution_width: 854,
    resolution_height: 480,
    game_dir: gameDir,
    last_played: null,
    total_playtime: playtime,
    created: "2026-01-01T00:00:00Z",
  };
  await writeFile(path.join(data, "profiles.json"), JSON.stringify([profile], null, 2));
  return { gameDir, profile };
}

/**
 * The program on Home, ready to PLAY: a stored account and profile, the fake Java,
 * the greeting shown. Resolves to {app, gameDir, profile}.
 */
export async function startOnHome(world, profileOptions) {
  const seeded = await seedAccountAndProfile(world, profileOptions);
  await writeFakeJava(world);
  const app = await world.startApp();
  await waitFor(async () => (await textOf(app, "h1")) === `Hey, ${ACCOUNT.username}!`, "the greeting");
  return { app, ...seeded };
}

/**
 * An update server on 127.0.0.1 answering the update check with `info`; the
 * world's endpoints file is pointed at it. Resolves to a function that stops it.
 */
export async function serveUpdate(world, info) {
  const server = createServer((request, response) => {
    if (request.url === "/raveruro/version.json") {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify(info));
    } else {
      response.writeHead(404);
      response.end("not found");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const file = world.env.FENROCLIENT_ENDPOINTS;
  const endpoints = JSON.parse(await readFile(file, "utf8"));
  endpoints.update_server = `http://127.0.0.1:${server.address().port}`;
  await writeFile(file, JSON.stringify(endpoints));
  return () => new Promise((resolve) => server.close(resolve));
}

/** Text of the first element matching `selector`, or null. */
export const textOf = (app, selector) =>
  app.script("return document.querySelector(arguments[0])?.textContent ?? null", selector);

/** The current route of the page. */
export const pathOf = (app) => app.script("return location.pathname");

/** hrefs of the highlighted sidebar entries. */
export const activeEntries = (app) =>
  app.script("return [...document.querySelectorAll('a.nav-link.active')].map((a) => a.getAttribute('href'))");

export async function click(app, selector) {
  await app.driver.findElement(By.css(selector)).click();
}

export async function clickNav(app, href) {
  await click(app, `a.nav-link[href="${href}"]`);
  // The address changes before the page has drawn the new route: wait for the drawn highlight too.
  await waitFor(
    async () => (await pathOf(app)) === href && (await activeEntries(app)).includes(href),
    `the route ${href}`,
  );
}

/** Reloads the page at `route` of its own origin and waits for it to render. */
export async function openRoute(app, route) {
  // The page's scheme is the shell's own, for which URL gives no origin.
  const origin = /^[a-z][a-z0-9+.-]*:\/\/[^/]*/i.exec(await app.driver.getCurrentUrl())[0];
  await app.driver.get(origin + route);
  await app.waitReady();
  // Effects run after the first paint: let one frame pass so mount-time work (stored keys read) is done.
  await app.script("return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)))");
}
