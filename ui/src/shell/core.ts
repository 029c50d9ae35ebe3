// The page side of the shell's IPC: command calls answered by promises, and
// events pushed by the back end.
//
// Transport: the shell injects a script into an isolated world of the top
// frame only; the page and that script share the DOM and talk through
// CustomEvents on `document` whose `detail` is JSON text:
//   page  -> shell  "fenro:call"   {"id": n, "cmd": name, "args": {...}}
//   shell -> page   "fenro:reply"  {"id": n, "ok": true, "value": any}
//                                  {"id": n, "ok": false, "error": "text"}
//   shell -> page   "fenro:event"  {"event": name, "id": n, "payload": any}
// A call that the shell refuses rejects with the refusal text (a string), as
// does a command that fails: the page shows such texts unchanged.

import { wellFormed } from "../lib/wellFormed";

export type InvokeArgs = Record<string, unknown>;

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<EventHandler<unknown>>>();
let nextCallId = 1;
let wired = false;

function parseDetail(event: Event): Record<string, unknown> | null {
  const detail = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "string") return null;
  try {
    const value: unknown = JSON.parse(detail);
    return value !== null && typeof value === "object" ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function wire(): void {
  if (wired) return;
  wired = true;
  document.addEventListener("fenro:reply", (event) => {
    const reply = parseDetail(event);
    if (!reply || typeof reply.id !== "number") return;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok === true) call.resolve(reply.value);
    else call.reject(typeof reply.error === "string" ? reply.error : String(reply.error));
  });
  document.addEventListener("fenro:event", (event) => {
    const message = parseDetail(event);
    if (!message || typeof message.event !== "string") return;
    const set = handlers.get(message.event);
    if (!set) return;
    const delivered: ShellEvent<unknown> = {
      event: message.event,
      id: typeof message.id === "number" ? message.id : 0,
      payload: message.payload,
    };
    for (const handler of [...set]) handler(delivered);
  });
}

// Every text goes out well-formed: JSON.stringify writes a lone surrogate as
// "\ud83d", which the shell's reader refuses, so one such text (a title from
// outside) would fail every later save that carries it.
const wellFormedTexts = (_key: string, value: unknown) => (typeof value === "string" ? wellFormed(value) : value);

/** Calls a back-end command or a "plugin:<name>|<operation>" with one argument object. */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  wire();
  const id = nextCallId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(
      new CustomEvent("fenro:call", { detail: JSON.stringify({ id, cmd, args }, wellFormedTexts) }),
    );
  });
}

/** Subscribes to a back-end event; the returned function ends the subscription. */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  wire();
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const entry = handler as EventHandler<unknown>;
  set.add(entry);
  return () => {
    handlers.get(event)?.delete(entry);
  };
}
