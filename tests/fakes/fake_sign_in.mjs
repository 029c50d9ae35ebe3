// A fake of the four sign-in services (identity platform, Xbox Live user
// authentication, XSTS, game services) for the window tests, in one server on
// 127.0.0.1 (a free port). It answers like tests/fakes/fake_sign_in_services.h and
// logs every request with the times it arrived and was answered, so a test can
// count the token polls, measure their spacing and see whether two overlapped.
//
// Routes:
//   POST /consumers/oauth2/v2.0/devicecode   a new device code per request ("DEVICECODE-<n>", user code "FENRO<n>")
//   POST /consumers/oauth2/v2.0/token        the next answer of the poll script
//   POST /user/authenticate, /xsts/authorize, /authentication/login_with_xbox, GET /minecraft/profile
//                                            the chain; the profile answers 404 while `ownsGame` is false
// Poll script entries: {answer: "pending" | "token" | "expired", delayMs}; the last one repeats.
import http from "node:http";
import { readFile, writeFile } from "node:fs/promises";

/** Secrets the fake issues, distinct enough that a leak is easy to find. */
export const SECRETS = {
  msAccess: "MSACCESS-EwBwA8l6BAAU-secret-7f3a",
  msRefresh: "MSREFRESH-M.C105_BL2-secret-19be",
  msId: "MSIDTOKEN-eyJ0eXAiOiJKV1Qi-secret",
  xbl: "XBLTOKEN-eyJlbmMiOiJBMTI4Q0JDK-secret",
  xsts: "XSTSTOKEN-eyJlbmMiOiJBMTI4Q0JD-secret",
  mcAccess: "MCACCESS-eyJraWQiOiJhYzg0YSIs-secret",
};
export const deviceCodeOf = (n) => `DEVICECODE-${n}-c4f1e2d3b4a5968778695a4b3c2d1e0f`;
export const PROFILE = { id: "0a1b2c3d4e5f60718293a4b5c6d7e8f9", name: "Steve_Fenro" };
export const VERIFICATION_URI = "https://microsoft.com/link";
export const TOKEN_PATH = "/consumers/oauth2/v2.0/token";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startFakeSignIn() {
  const state = {
    pollScript: [{ answer: "pending", delayMs: 0 }],
    ownsGame: true,
    /** Delay of each chain step, so a test can see every step's text. */
    stepDelayMs: 0,
  };
  const log = []; // {method, path, body, start, end}
  let codes = 0;
  let polls = 0;
  let tokenInFlight = 0;
  let maxTokenInFlight = 0;

  const answers = {
    "POST /consumers/oauth2/v2.0/devicecode": async () => {
      codes++;
      return [200, { user_code: `FENRO${codes}`, device_code: deviceCodeOf(codes), verification_uri: VERIFICATION_URI, expires_in: 900, interval: 5, message: "" }];
    },
    [`POST ${TOKEN_PATH}`]: async () => {
      const step = state.pollScript[Math.min(polls++, state.pollScript.length - 1)];
      if (step.delayMs) await sleep(step.delayMs);
      if (step.answer === "token") {
        return [200, { token_type: "bearer", scope: "XboxLive.signin XboxLive.offline_access", expires_in: 3600, access_token: SECRETS.msAccess, refresh_token: SECRETS.msRefresh, id_token: SECRETS.msId }];
      }
      if (step.answer === "expired") return [400, { error: "expired_token", error_description: "The code has expired." }];
      return [400, { error: "authorization_pending", error_description: "The user has not yet signed in." }];
    },
    "POST /user/authenticate": async () => [200, xboxBody(SECRETS.xbl, "1234567890123456789")],
    "POST /xsts/authorize": async () => [200, xboxBody(SECRETS.xsts, "99999")],
    "POST /authentication/login_with_xbox": async () => [200, { username: "c0ffee", roles: [], access_token: SECRETS.mcAccess, token_type: "Bearer", expires_in: 86400 }],
    "GET /minecraft/profile": async () =>
      state.ownsGame
        ? [200, { id: PROFILE.id, name: PROFILE.name, skins: [{ id: "s1", state: "ACTIVE", url: "http://textures.example/skin", variant: "CLASSIC" }], capes: [] }]
        : [404, { path: "/minecraft/profile", error: "NOT_FOUND", errorMessage: "The server has not found anything matching the request URI" }],
  };
  const chainSteps = new Set(["POST /user/authenticate", "POST /xsts/authorize", "POST /authentication/login_with_xbox", "GET /minecraft/profile"]);

  const server = http.createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", async () => {
      const path = new URL(request.url, "http://x").pathname;
      const key = `${request.method} ${path}`;
      const entry = { method: request.method, path, body, start: Date.now(), end: null };
      log.push(entry);
      const isToken = key === `POST ${TOKEN_PATH}`;
      if (isToken) {
        tokenInFlight++;
        maxTokenInFlight = Math.max(maxTokenInFlight, tokenInFlight);
      }
      try {
        const answer = answers[key];
        if (chainSteps.has(key) && state.stepDelayMs) await sleep(state.stepDelayMs);
        const [status, json] = answer ? await answer() : [404, { error: "not found" }];
        response.writeHead(status, { "content-type": "application/json" });
        response.end(JSON.stringify(json));
      } finally {
        entry.end = Date.now();
        if (isToken) tokenInFlight--;
      }
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}`;

  return {
    url,
    state,
    log,
    /** The token polls so far, with the device code each carried. */
    tokenPolls: () =>
      log.filter((e) => e.path === TOKEN_PATH).map((e) => ({ ...e, deviceCode: new URLSearchParams(e.body).get("device_code") })),
    maxTokenInFlight: () => maxTokenInFlight,
    /** Points the sign-in services of a world's endpoints file at this fake (before the program starts). */
    async serveWorld(world) {
      const file = world.env.FENROCLIENT_ENDPOINTS;
      const endpoints = JSON.parse(await readFile(file, "utf8"));
      Object.assign(endpoints, { identity: url, xbox_user_auth: url, xsts: url, game_services: url });
      await writeFile(file, JSON.stringify(endpoints));
    },
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

function xboxBody(token, uhs) {
  return { IssueInstant: "2026-01-01T00:00:00.0000000Z", NotAfter: "2026-01-15T00:00:00.0000000Z", Token: token, DisplayClaims: { xui: [{ uhs }] } };
}
