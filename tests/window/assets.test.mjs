// The embedded page as the real window's web view receives it: the lookup order, the
// content types, and the script hashes that the page's content security policy names.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { after, before, describe, test } from "node:test";

import { createWorld } from "./harness.mjs";

describe("the embedded page", () => {
  let world;
  let app;
  let page; // the bytes of "/index.html"
  before(async () => {
    world = await createWorld();
    app = await world.startApp();
    page = (await get("/index.html")).text;
  });
  after(async () => {
    await app?.stop();
    await world?.cleanup();
  });

  /** A request of the page's origin made from the page: {status, type, csp, text, base64}. */
  function get(pathname) {
    return app.driver.executeAsyncScript(
      `const [pathname, done] = arguments;
       fetch(pathname).then(async (response) => {
         const bytes = new Uint8Array(await response.arrayBuffer());
         let binary = "";
         for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
         done({
           status: response.status,
           type: response.headers.get("content-type"),
           csp: response.headers.get("content-security-policy"),
           text: new TextDecoder().decode(bytes),
           base64: btoa(binary),
         });
       }, (error) => done({ error: String(error) }));`,
      pathname,
    );
  }

  test("every path that names no file answers the page itself", async () => {
    assert.match(page, /<div id="root"><\/div>/);
    const cases = ["/", "/index.html/", "/accounts", "/settings", "/assets/index-00000000.js", "/%2e%2e/%2e%2e/etc/passwd"];
    for (const pathname of cases) {
      const answer = await get(pathname);
      assert.equal(answer.status, 200, pathname);
      assert.equal(answer.text, page, pathname);
      assert.match(answer.type, /^text\/html/, pathname);
    }
    // The web view folds "%2e%2e" segments itself; with encoded slashes the climbing path
    // reaches the shell as written, decodes to "/../../etc/passwd" and still answers the page.
    for (const pathname of ["/%2e%2e/%2e%2e/etc/passwd", "/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/assets/%2e%2e%2f%2e%2e%2f%2e%2e%2fetc%2fpasswd"]) {
      const climbing = await get(pathname);
      assert.equal(climbing.text, page, pathname);
      assert.doesNotMatch(climbing.text, /root:/, pathname);
    }
  });

  test("opening a client-side route loads the page, which renders there", async () => {
    await app.driver.get("app://localhost/accounts");
    await app.waitReady();
    assert.equal(await app.script("return location.pathname"), "/accounts");
    assert.equal(await app.script("return document.title"), "FenroClient");
    await app.driver.get("app://localhost/");
    await app.waitReady();
  });

  test("files are served whole with the type of their kind; the five scripts match the hash list", async () => {
    const main = /<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(page)[1];
    const core = /<link rel="modulepreload" crossorigin href="([^"]+)">/.exec(page)[1];
    const css = /<link rel="stylesheet" crossorigin href="([^"]+)">/.exec(page)[1];
    const mainScript = await get(main);
    // The lazily loaded modules, named by the main bundle's imports.
    const lazy = [...new Set(mainScript.text.match(/(?:window|dist-js)-[\w-]{8}\.js/g))].map((f) => `/assets/${f}`);
    assert.equal(lazy.length, 3, lazy.join(", "));
    const scripts = [main, core, ...lazy];
    const byPath = {};
    for (const pathname of scripts) {
      const answer = await get(pathname);
      assert.equal(answer.status, 200, pathname);
      assert.equal(answer.type, "text/javascript", pathname);
      byPath[pathname] = answer;
    }
    const dialog = lazy.find((p) => byPath[p].text.includes("plugin:dialog|"));
    const shell = lazy.find((p) => byPath[p].text.includes("plugin:shell|"));
    const window = lazy.find((p) => p.includes("/window-"));
    assert.ok(dialog && shell && window && new Set([dialog, shell, window]).size === 3, lazy.join(", "));
    // JavaScriptCore keeps a script holding any character beyond Latin-1 as 16-bit text (twice
    // the memory, a slower parse); the build writes every other character as an escape.
    for (const pathname of scripts) {
      const bytes = Buffer.from(byPath[pathname].base64, "base64");
      const wide = bytes.findIndex((byte) => byte > 0x7f);
      assert.equal(wide, -1, `${pathname} holds a non-ASCII byte at ${wide}`);
    }

    const sha256 = (pathname) =>
      `'sha256-${createHash("sha256").update(Buffer.from(byPath[pathname].base64, "base64")).digest("base64")}'`;
    const expected = [core, dialog, shell, main, window].map(sha256);

    // The hash list reaches the page as the script sources of its security policy.
    const document = await get("/");
    assert.ok(document.csp, "the page carries no content security policy");
    const scriptSrc = document.csp.split(";").map((d) => d.trim()).find((d) => d.startsWith("script-src "));
    assert.ok(scriptSrc, document.csp);
    const listed = scriptSrc.match(/'sha256-[A-Za-z0-9+/=]+'/g);
    assert.deepEqual(listed, expected);

    // The served script actually ran: the page rendered its root (module scripts served
    // with another type are skipped silently).
    assert.equal(await app.script("return document.querySelector('#root').childElementCount > 0"), true);

    const types = [
      [css, "text/css"],
      ["/favicon.svg", "image/svg+xml"],
      ["/icons.svg", "image/svg+xml"],
      [`${main}.map`, "text/html"],
    ];
    for (const [pathname, type] of types) {
      const answer = await get(pathname);
      assert.equal(answer.status, 200, pathname);
      assert.equal(answer.type, type, pathname);
      assert.notEqual(answer.text, page, pathname);
    }
    const map = JSON.parse((await get(`${main}.map`)).text);
    assert.equal(map.version, 3);
  });
});
