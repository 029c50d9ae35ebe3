// A fake of the shell for unit tests of the page: it answers the page's
// "fenro:call" events the way the real shell does, so the real `invoke` and
// `listen` of src/shell/core.ts run unchanged against it.

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeShell {
  /** Answers `cmd` with the handler's value; a throw or a rejection becomes the error text. */
  handle(cmd: string, handler: FakeHandler): void;
  /** Every call seen, in order. */
  readonly calls: FakeCall[];
  /** The calls of one command, in order. */
  callsOf(cmd: string): FakeCall[];
  /** Delivers a back-end event to the page. */
  emit(event: string, payload: unknown): void;
  /** Removes the fake from the document. */
  uninstall(): void;
}

export function installFakeShell(): FakeShell {
  const handlers = new Map<string, FakeHandler>();
  const calls: FakeCall[] = [];
  let eventId = 0;

  const reply = (detail: object) =>
    document.dispatchEvent(new CustomEvent("fenro:reply", { detail: JSON.stringify(detail) }));

  const onCall = (event: Event) => {
    const { id, cmd, args } = JSON.parse((event as CustomEvent<string>).detail) as {
      id: number;
      cmd: string;
      args: Record<string, unknown>;
    };
    // The shell's reader refuses a lone surrogate, as the real one does, and answers the call's id.
    if (/\\ud[89ab][0-9a-f]{2}(?!\\ud[c-f])|(?<!\\ud[89ab][0-9a-f]{2})\\ud[c-f][0-9a-f]{2}/i.test((event as CustomEvent<string>).detail)) {
      queueMicrotask(() => reply({ id, ok: false, error: "call refused: not JSON: lone surrogate in hex escape" }));
      return;
    }
    calls.push({ cmd, args });
    const handler = handlers.get(cmd);
    if (!handler) {
      queueMicrotask(() => reply({ id, ok: false, error: `Command ${cmd} not found` }));
      return;
    }
    Promise.resolve()
      .then(() => handler(args))
      .then(
        (value) => reply({ id, ok: true, value: value === undefined ? null : value }),
        (error: unknown) =>
          reply({ id, ok: false, error: error instanceof Error ? error.message : String(error) }),
      );
  };
  document.addEventListener("fenro:call", onCall);

  return {
    handle: (cmd, handler) => void handlers.set(cmd, handler),
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    emit: (event, payload) =>
      document.dispatchEvent(
        new CustomEvent("fenro:event", { detail: JSON.stringify({ event, id: ++eventId, payload }) }),
      ),
    uninstall: () => document.removeEventListener("fenro:call", onCall),
  };
}
