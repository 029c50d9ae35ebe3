// Idle benchmark (by hand, through bench/idle.sh): the CPU the launcher takes while it
// sits on Home, against a bare WebKitGTK window (bench/bare_window, an empty page)
// open beside it the whole time, in these states of 30 s each:
//   focused        the launcher's window has the focus, the pointer rests outside it
//   unfocused      the bare window has the focus
//   game running   a game started from Home runs (the fake game, held open), the
//                  launcher's window has the focus again
//   pointer moving the pointer goes round Home at about 30 moves a second (one xdotool
//                  run); the bare window is measured on its own under the same moves
// all in the rendering mode bench/idle.sh sets (software, without DMA-BUF), and then
//   focused, default rendering   both programs started again without
//                  WEBKIT_DISABLE_DMABUF_RENDERER (WebKit's own choice, what a desktop
//                  without GPU acceleration gets), the launcher focused.
// CPU is the time every thread of each program's processes ran (the program and its
// WebKit web and network processes; the game's own processes are not the launcher's)
// over the same 30 s, from /proc/<pid>/task/<tid>/schedstat.  The launcher runs as a player
// starts it; PLAY is pressed with the pointer (xdotool) where a first run of the program
// under WebDriver (the window tests' harness) found the button.  Prints one line per state
// with its goal.
//
//   ROUNDS=n SECONDS_PER_STATE=s   (defaults 1 and 30; with several rounds, medians)

import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { BUILD, createWorld, geometry, sleep, waitFor, windowsOf, xdotool } from "../tests/window/harness.mjs";
import { startOnHome } from "../tests/window/page-world.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 1);
const SECONDS = Number(process.env.SECONDS_PER_STATE ?? 30);
const SETTLE_MS = 3000;
const PAGE_LOAD_MS = 5000;
const RUNNING_CLEAR_MS = 2500;
const BARE_WINDOW = path.join(BUILD, "bench/bench_bare_window");

/** tid -> nanoseconds each thread of the process has run (schedstat: far finer than the 10 ms ticks of /proc/<pid>/stat). */
function threadTimes(pid) {
  const times = new Map();
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      times.set(task, Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]));
    } catch {
      // the thread ended meanwhile
    }
  }
  return times;
}

/** pid -> {ppid, comm} for every process. */
function processTable() {
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = readFileSync(`/proc/${name}/stat`, "utf8");
      const close = text.lastIndexOf(")");
      const comm = text.slice(text.indexOf("(") + 1, close);
      const ppid = Number(text.slice(close + 2).split(" ")[1]);
      table.set(Number(name), { ppid, comm, pid: Number(name) });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

/** The program and the WebKit processes below it (a game it started is not its own work). */
function membersOf(root, table) {
  const members = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, entry] of table) {
      if (!members.has(pid) && members.has(entry.ppid) && entry.comm.startsWith("WebKit")) {
        members.add(pid);
        grew = true;
      }
    }
  }
  return members;
}

/** Per program, per process name: tid -> nanoseconds run. */
function sample(roots) {
  const table = processTable();
  const out = {};
  for (const [name, root] of Object.entries(roots)) {
    out[name] = {};
    for (const pid of membersOf(root, table)) {
      const entry = table.get(pid);
      if (!entry) continue;
      const part = pid === root ? "program" : entry.comm;
      let times;
      try {
        times = threadTimes(pid);
      } catch {
        continue; // gone meanwhile
      }
      out[name][part] ??= new Map();
      for (const [tid, ns] of times) out[name][part].set(tid, ns);
    }
  }
  return out;
}

/** % of one core each program took over `seconds`, with its split by process. */
async function measure(roots, seconds) {
  const before = sample(roots);
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const after = sample(roots);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  const result = {};
  for (const name of Object.keys(roots)) {
    const parts = {};
    let total = 0;
    for (const [part, threads] of Object.entries(after[name])) {
      // Per thread: a thread that started meanwhile counts whole; one that ended is
      // missed only for its last moments, never subtracted.
      let ns = 0;
      for (const [tid, now] of threads) ns += now - (before[name][part]?.get(tid) ?? 0);
      const used = (ns / 1e9 / elapsed) * 100;
      parts[part] = used;
      total += used;
    }
    result[name] = { total, parts };
  }
  return result;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// The pointer's round over a window: an ellipse about its middle, across the sidebar,
// the cards and PLAY, once every 4 s, at about 30 moves a second.
const MOVES_PER_SECOND = 30;
const MOVES_PER_ROUND = 120;

/** Moves the pointer round `windowId` for `seconds` (one xdotool run); resolves when it has stopped. */
async function movePointer(windowId, seconds) {
  const g = await geometry(windowId);
  const args = [];
  for (let i = 0; i < seconds * MOVES_PER_SECOND; ++i) {
    const angle = (2 * Math.PI * i) / MOVES_PER_ROUND;
    const x = g.x + Math.round(g.width * (0.5 + 0.4 * Math.cos(angle)));
    const y = g.y + Math.round(g.height * (0.5 + 0.35 * Math.sin(angle)));
    args.push("mousemove", x, y, "sleep", (1 / MOVES_PER_SECOND).toFixed(3));
  }
  const mover = spawn("xdotool", args.map(String), { stdio: "ignore" });
  return () => {
    mover.kill("SIGTERM");
    return new Promise((resolve) => (mover.exitCode !== null || mover.signalCode !== null ? resolve() : mover.once("exit", resolve)));
  };
}

/** Starts the launcher and the bare window; resolves to their processes and windows. */
async function startPrograms(world, env) {
  const launcher = world.spawnProgram([], env);
  const mine = await waitFor(async () => (await windowsOf(launcher.pid))[0], "the launcher's window", 15000);
  await sleep(PAGE_LOAD_MS);
  const bare = spawn(BARE_WINDOW, [], { env: { ...world.env, ...env }, stdio: "ignore" });
  const theirs = await waitFor(async () => (await windowsOf(bare.pid))[0], "the bare window", 15000).catch((error) => {
    bare.kill("SIGTERM");
    throw error;
  });
  return { launcher, bare, mine, theirs, roots: { launcher: launcher.pid, bare: bare.pid } };
}

async function stopPrograms(programs) {
  for (const child of [programs.launcher.child, programs.bare]) {
    if (child.exitCode !== null || child.signalCode !== null) continue;
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await exited;
  }
}

const percent = (value) => `${value.toFixed(2)}%`;
const partsOf = (measured) =>
  Object.entries(measured.parts)
    .map(([part, value]) => `${part} ${value.toFixed(1)}%`)
    .join(", ");

async function main() {
  if (!existsSync(BARE_WINDOW)) throw new Error(`${BARE_WINDOW} is missing: build first`);
  console.log(`idle benchmark: ${ROUNDS} round(s) of ${SECONDS} s per state, ${os.cpus().length} cores, load average ${loadAverage()}`);
  const world = await createWorld();
  let programs;
  try {
    // Where PLAY sits in the page, read once through WebDriver. The program measured then
    // runs on its own, as a player starts it: a web view under automation does more at rest.
    const probe = await startOnHome(world);
    const { gameDir } = probe;
    const play = await probe.app.script(
      "const r = document.querySelector('[data-testid=play]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };",
    );
    await probe.app.stop();

    programs = await startPrograms(world, {});
    const gameProcesses = () =>
      [...processTable().values()].filter((p) => p.ppid === programs.launcher.pid && !p.comm.startsWith("WebKit"));
    // The pointer rests outside both windows unless a state moves it.
    const restPointer = () => xdotool("mousemove", "--sync", 1, 1);
    const focus = async (windowId) => {
      await xdotool("windowactivate", "--sync", windowId);
      await restPointer();
    };
    const both = (measured) => ({ launcher: measured.launcher, bare: measured.bare });

    // Each state: how to enter it, and how to measure it (both programs over the same time,
    // unless the state measures each on its own).
    const states = {
      focused: {
        goal: "goal <= 5%",
        enter: () => focus(programs.mine),
      },
      unfocused: {
        goal: "goal <= 2x",
        enter: () => focus(programs.theirs),
      },
      "game running": {
        goal: "goal <= 2x",
        enter: async () => {
          await xdotool("windowactivate", "--sync", programs.mine);
          await rm(path.join(gameDir, "fake-game-args"), { force: true });
          await writeFile(path.join(gameDir, "fake-game-hold"), "");
          const g = await geometry(programs.mine);
          await xdotool("mousemove", "--sync", Math.round(g.x + play.x), Math.round(g.y + play.y));
          await xdotool("click", 1);
          await waitFor(() => existsSync(path.join(gameDir, "fake-game-args")), "the game to start (PLAY pressed)", 120000, 100);
          // The button's launch pulse ends 2 s after "running"; what is left is the resting window.
          await sleep(RUNNING_CLEAR_MS);
        },
        leave: async () => {
          await rm(path.join(gameDir, "fake-game-hold"), { force: true });
          await waitFor(() => gameProcesses().length === 0, "the game's end", 20000);
        },
      },
      "pointer moving": {
        goal: "goal <= 25%",
        enter: () => focus(programs.mine),
        // Each program under the same moves over its own window, the other one behind.
        measure: async () => {
          const result = {};
          for (const [name, windowId] of [["launcher", programs.mine], ["bare", programs.theirs]]) {
            await focus(windowId);
            await sleep(SETTLE_MS);
            const stop = await movePointer(windowId, SECONDS + 1);
            result[name] = (await measure(programs.roots, SECONDS))[name];
            await stop();
          }
          await restPointer();
          return result;
        },
      },
    };
    const results = Object.fromEntries([...Object.keys(states), "focused, default rendering"].map((name) => [name, []]));
    const report = (round, name, measured) => {
      results[name].push(measured);
      console.log(
        `round ${round} ${name}: launcher ${percent(measured.launcher.total)} (${partsOf(measured.launcher)}), bare window ${percent(measured.bare.total)}`,
      );
    };
    for (let round = 1; round <= ROUNDS; ++round) {
      for (const [name, state] of Object.entries(states)) {
        await state.enter();
        await sleep(SETTLE_MS);
        report(round, name, state.measure ? await state.measure() : both(await measure(programs.roots, SECONDS)));
        await state.leave?.();
      }
    }

    // WebKit's own choice of renderer: both programs started again without the variable.
    await stopPrograms(programs);
    programs = await startPrograms(world, { WEBKIT_DISABLE_DMABUF_RENDERER: undefined });
    for (let round = 1; round <= ROUNDS; ++round) {
      await focus(programs.mine);
      await sleep(SETTLE_MS);
      report(round, "focused, default rendering", both(await measure(programs.roots, SECONDS)));
    }

    console.log(`\nmedians of ${ROUNDS} round(s), ${SECONDS} s each, CPU of all processes of each program (load average now ${loadAverage()})`);
    const goals = {
      ...Object.fromEntries(Object.entries(states).map(([name, state]) => [name, state.goal])),
      // A bare window that already takes more than 7 % in this mode sets the bound instead.
      "focused, default rendering": "goal <= 15%, or <= 2x with a bare window above 7%",
    };
    for (const [name, measured] of Object.entries(results)) {
      const launcher = median(measured.map((r) => r.launcher.total));
      const base = median(measured.map((r) => r.bare.total));
      console.log(
        `${name}: ${percent(launcher)} of a core = ${(launcher / Math.max(base, 0.01)).toFixed(1)}x the bare window (${percent(base)})  (${goals[name]})`,
      );
    }
  } finally {
    if (programs) await stopPrograms(programs);
    await world.cleanup();
  }
}

await main();
