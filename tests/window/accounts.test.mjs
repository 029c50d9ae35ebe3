// The Accounts page in the real window against the real back end and a fake
// of the four sign-in services: the device-code dialog, the sign-in page
// opened by the system browser, the poll's spacing and overlap as the fake
// identity service saw them, each step of the chain, the new account active in
// the list and the sidebar, the "does not own Minecraft" answer, switching and
// removing accounts, and no token anywhere in the page after a reload.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createWorld, sleep, waitFor } from "./harness.mjs";
import { ACCOUNT, By, Key, clickNav, dataFolder, openRoute, seedAccountAndProfile, textOf } from "./page-world.mjs";
import { PROFILE, SECRETS, VERIFICATION_URI, deviceCodeOf, startFakeSignIn } from "../fakes/fake_sign_in.mjs";

const NOT_OWNED = "This Microsoft account does not own Minecraft. Please purchase the game first.";
const POLL_MS = 5000;
// Timer ticks in the page and the fake's clock agree to well within this.
const SLACK_MS = 1500;

describe("Accounts and the device-code sign-in", () => {
  let world;
  let fake;
  let app;

  before(async () => {
    world = await createWorld();
    await seedAccountAndProfile(world);
    fake = await startFakeSignIn();
    await fake.serveWorld(world);
    app = await world.startApp();
    await clickNav(app, "/accounts");
    await waitFor(async () => (await rows()).length === 1, "the stored account");
  });
  after(async () => {
    await world?.cleanup();
    await fake?.close();
  });

  const rows = () =>
    app.script(
      "return [...document.querySelectorAll('[data-testid=account-row]')].map((r) => ({ uuid: r.dataset.uuid, active: r.dataset.active === 'true', name: r.querySelector('[data-testid=account-name]').textContent }))",
    );
  const dialogShown = () => app.script("return document.querySelector('[data-testid=sign-in-dialog]') !== null");
  const errorShown = () => textOf(app, "[data-testid=login-error-text]");
  const sidebarName = () => textOf(app, "[data-testid=account-card] .truncate");
  const storedAccounts = async () => JSON.parse(await readFile(path.join(dataFolder(world), "accounts.json"), "utf8"));

  /** Starts recording every status text the dialog shows, as it shows them. */
  const recordStatus = () =>
    app.script(`
      window.__status = [];
      const snap = () => {
        const text = document.querySelector("[data-testid=sign-in-status]")?.textContent ?? null;
        if (text !== null && window.__status.at(-1) !== text) window.__status.push(text);
      };
      new MutationObserver(snap).observe(document.body, { subtree: true, childList: true, characterData: true });
      snap();
    `);

  async function addAccount() {
    const before = fake.log.filter((e) => e.path.endsWith("/devicecode")).length;
    await app.driver.findElement(By.css("[data-testid=add-account]")).click();
    await waitFor(dialogShown, "the sign-in dialog");
    const request = await waitFor(
      () => fake.log.filter((e) => e.path.endsWith("/devicecode") && e.end !== null)[before],
      "the device-code request",
    );
    return { number: before + 1, shownAt: request.end };
  }

  test("a sign-in: the code, the sign-in page in the system browser, polls every 5,000 ms one at a time, each step, the new account active", async () => {
    fake.state.pollScript = [
      { answer: "pending", delayMs: 0 },
      { answer: "pending", delayMs: 7000 }, // slower than the interval: the ticks meanwhile must not poll
      { answer: "token", delayMs: 0 },
    ];
    fake.state.stepDelayMs = 700;
    const { number, shownAt } = await addAccount();
    assert.equal(await textOf(app, "[data-testid=user-code]"), `FENRO${number}`);
    await recordStatus();

    await app.driver.findElement(By.css("[data-testid=open-sign-in-page]")).click();
    await waitFor(async () => (await world.openedAddresses()).includes(VERIFICATION_URI), "the recording browser");
    assert.equal(await app.script("return location.pathname"), "/accounts", "the window stays on the page");

    await waitFor(async () => !(await dialogShown()), "the dialog to close after the sign-in", 45000);
    const polls = fake.tokenPolls();
    assert.equal(polls.length, 3);
    assert.deepEqual(new Set(polls.map((p) => p.deviceCode)), new Set([deviceCodeOf(number)]));
    const near = (actual, expected, what) =>
      assert.ok(Math.abs(actual - expected) <= SLACK_MS, `${what}: ${actual} ms, expected about ${expected} ms`);
    near(polls[0].start - shownAt, POLL_MS, "first poll after the code");
    near(polls[1].start - polls[0].start, POLL_MS, "second poll");
    // The slow poll ended 7 s after it began: the next one waits for the first tick after that.
    assert.ok(polls[2].start >= polls[1].end, "no poll while the slow one ran");
    near(polls[2].start - polls[1].start, 2 * POLL_MS, "poll after the slow one");
    assert.equal(fake.maxTokenInFlight(), 1);

    const seen = await app.script("return window.__status");
    const steps = ["Xbox Live...", "XSTS Authorization...", "Minecraft Login...", "Loading Profile..."];
    assert.equal(seen[0], "Waiting for authorization...");
    assert.deepEqual(seen.filter((s) => steps.includes(s)), steps, `statuses seen: ${JSON.stringify(seen)}`);

    await waitFor(async () => (await rows()).length === 2, "the reloaded list");
    assert.deepEqual(await rows(), [
      { uuid: ACCOUNT.uuid, active: false, name: ACCOUNT.username },
      { uuid: PROFILE.id, active: true, name: PROFILE.name },
    ]);
    await waitFor(async () => (await sidebarName()) === PROFILE.name, "the sidebar to show the new account");
    assert.equal(await errorShown(), null);

    // The dialog is gone and so is the poll.
    await sleep(2 * POLL_MS + SLACK_MS);
    assert.equal(fake.tokenPolls().length, 3);
  });

  test("Escape cancels: polling stops, and a second sign-in starts waiting again", async () => {
    fake.state.stepDelayMs = 0;
    fake.state.pollScript = [{ answer: "pending", delayMs: 0 }];
    const pollsBefore = fake.tokenPolls().length;
    const { number } = await addAccount();
    await recordStatus();
    assert.deepEqual(await app.script("return window.__status"), ["Waiting for authorization..."]);
    await waitFor(() => fake.tokenPolls().length === pollsBefore + 1, "the first poll", POLL_MS + 5000);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => !(await dialogShown()), "the dialog to close");
    assert.equal(
      await app.script("return document.querySelector('[data-testid=add-account]').disabled"),
      false,
      "Add Account is enabled again",
    );
    await sleep(2 * POLL_MS + SLACK_MS);
    const polls = fake.tokenPolls().slice(pollsBefore);
    assert.equal(polls.length, 1);
    assert.equal(polls[0].deviceCode, deviceCodeOf(number));
  });

  test("an account without the game: the dialog closes and the error box shows the answer", async () => {
    fake.state.ownsGame = false;
    fake.state.pollScript = [{ answer: "token", delayMs: 0 }];
    try {
      await addAccount();
      await waitFor(async () => (await errorShown()) === NOT_OWNED, "the error box", POLL_MS + 10000);
      assert.equal(await dialogShown(), false);
      assert.match(await textOf(app, "[data-testid=login-error]"), /Login failed/);
      assert.equal((await rows()).length, 2, "no account was added");
    } finally {
      fake.state.ownsGame = true;
    }
  });

  test("an expired code ends the sign-in with its error instead of a dialog that waits for ever", async () => {
    fake.state.pollScript = [{ answer: "expired", delayMs: 0 }];
    const pollsBefore = fake.tokenPolls().length;
    await addAccount();
    await waitFor(async () => (await errorShown()) === "Login expired. Please try again.", "the error box", POLL_MS + 10000);
    assert.equal(await dialogShown(), false);
    await sleep(POLL_MS + SLACK_MS);
    assert.equal(fake.tokenPolls().length, pollsBefore + 1);
  });

  test("switching and removing accounts, kept by the back end", async () => {
    const row = async (uuid) => app.driver.findElement(By.css(`[data-testid=account-row][data-uuid="${uuid}"]`));
    await (await row(ACCOUNT.uuid)).click();
    await waitFor(async () => (await rows()).find((r) => r.uuid === ACCOUNT.uuid)?.active, "Steve to become active");
    await waitFor(async () => (await sidebarName()) === ACCOUNT.username, "the sidebar to follow");
    assert.deepEqual(
      (await storedAccounts()).map((a) => [a.uuid, a.is_active]),
      [
        [ACCOUNT.uuid, true],
        [PROFILE.id, false],
      ],
    );

    // Removing the active account: no question; the back end makes the other one active.
    await (await row(ACCOUNT.uuid)).findElement(By.css("[data-testid=account-remove]")).click();
    await waitFor(async () => (await rows()).length === 1, "the removal");
    assert.deepEqual(await rows(), [{ uuid: PROFILE.id, active: true, name: PROFILE.name }]);
    await waitFor(async () => (await sidebarName()) === PROFILE.name, "the sidebar to follow");
    assert.deepEqual(
      (await storedAccounts()).map((a) => [a.uuid, a.is_active]),
      [[PROFILE.id, true]],
    );
  });

  test("after a reload no token is in the page's state, its storage, its document or accounts.json", async () => {
    await openRoute(app, "/accounts");
    await waitFor(async () => (await rows()).length === 1, "the list after the reload");
    const found = await app.script(`
      // Every value React holds for the page (hook states, including the stores' selections, and props).
      const seen = new WeakSet();
      const texts = [];
      const collect = (value, depth) => {
        if (depth > 8 || value === null || value === undefined) return;
        if (typeof value === "string") { texts.push(value); return; }
        if (typeof value !== "object" || seen.has(value) || value instanceof Node) return;
        seen.add(value);
        if (value.$$typeof) return; // React elements: their props are visited on their own fibers
        for (const key of Object.keys(value)) {
          if (key === "_owner" || key === "return" || key === "stateNode") continue;
          collect(value[key], depth + 1);
        }
      };
      const rootElement = document.getElementById("root");
      const containerKey = Object.keys(rootElement).find((k) => k.startsWith("__reactContainer$"));
      const stack = [rootElement[containerKey]];
      let fibers = 0;
      while (stack.length) {
        const fiber = stack.pop();
        if (!fiber) continue;
        fibers++;
        for (let hook = fiber.memoizedState; hook && typeof hook === "object"; hook = hook.next) {
          collect(hook.memoizedState, 0);
          if (!("next" in hook)) break;
        }
        collect(fiber.memoizedProps, 0);
        stack.push(fiber.child, fiber.sibling);
      }
      const storage = (s) => Object.keys(s).map((k) => k + "=" + s.getItem(k));
      return {
        fibers,
        state: texts.join("\\n"),
        local: storage(localStorage).join("\\n"),
        session: storage(sessionStorage).join("\\n"),
        cookies: document.cookie,
        html: document.documentElement.outerHTML,
      };
    `);
    assert.ok(found.fibers > 20, "the walk reached the page's components");
    assert.ok(found.state.includes(PROFILE.id), "the walk sees the accounts the store holds");
    const onDisk = await readFile(path.join(dataFolder(world), "accounts.json"), "utf8");
    const answer = await app.call("get_accounts");
    for (const secret of Object.values(SECRETS)) {
      for (const [where, text] of Object.entries({ ...found, onDisk, answer: JSON.stringify(answer) })) {
        if (typeof text === "string") assert.ok(!text.includes(secret), `${secret} found in ${where}`);
      }
    }
  });
});
