// A fake of the Modrinth API for unit tests: a fetch that answers by path and
// records every address it was asked for.
import type { FetchLike } from "../lib/modrinth";

export interface FakeModrinth {
  fetch: FetchLike;
  /** Every requested address, parsed, in order. */
  readonly requests: URL[];
  /** Answers GETs of `path` (no query) with `body` as JSON, or with a function of the request. */
  route(path: string, answer: unknown | ((url: URL) => unknown), status?: number): void;
  /** Holds answers of `path` until release() is called; returns the release. */
  hold(path: string): () => void;
}

export function installFakeModrinth(): FakeModrinth {
  const routes = new Map<string, { answer: unknown | ((url: URL) => unknown); status: number }>();
  const holds = new Map<string, Promise<void>>();
  const requests: URL[] = [];
  const fetchImpl: FetchLike = async (input) => {
    const url = new URL(input);
    requests.push(url);
    const held = holds.get(url.pathname);
    if (held) await held;
    const route = routes.get(url.pathname);
    if (!route) return new Response("not found", { status: 404 });
    const body = typeof route.answer === "function" ? (route.answer as (u: URL) => unknown)(url) : route.answer;
    return new Response(JSON.stringify(body), { status: route.status, headers: { "content-type": "application/json" } });
  };
  return {
    fetch: fetchImpl,
    requests,
    route: (path, answer, status = 200) => void routes.set(path, { answer, status }),
    hold: (path) => {
      let release = () => {};
      holds.set(path, new Promise<void>((r) => (release = r)));
      return () => {
        holds.delete(path);
        release();
      };
    },
  };
}
