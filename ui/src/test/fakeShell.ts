// A fake of the shell for unit tests of the page: it answers the page's
// "fenro:call" events the way the real shell does, so the real `invoke` and
// `listen` of src/shell/core.ts run unchanged against it.  Handlers are typed
// by the page's command map: an answer of the wrong shape does not compile.
import type { CommandArgs, CommandName, CommandResult, EventMap, EventName } from "../lib/api";

export type FakeHandler<C extends CommandName> = (args: CommandArgs<C>) => CommandResult<C> | Promise<CommandResult<C>>;

export interface FakeCall<C extends CommandName = CommandName> {
  cmd: C;
  args: CommandArgs<C>;
}

export interface FakeShell {
  /** Answers `cmd` with the handler's value; a throw or a rejection becomes the error text. */
  handle<C extends CommandName>(cmd: C, handler: FakeHandler<C>): void;
  /** Answers what the typed page never expects: a command outside its map, or an answer of another shape. */
  handleRaw(cmd: string, handler: (args: Record<string, unknown>) => unknown): void;
  /** Every call seen, in order. */
  readonly calls: FakeCall[];
  /** The calls of one command, in order. */
  callsOf<C extends CommandName>(cmd: C): FakeCall<C>[];
  /** Delivers a back-end event to the page. */
  emit<E extends EventName>(event: E, payload: EventMap[E]): void;
  /** Delivers what the typed page never sends itself: an unknown event or a malformed payload. */
  emitRaw(event: string, payload: unknown): void;
  /** Removes the fake from the document. */
  uninstall(): void;
}

export function installFakeShell(): FakeShell {
  const handlers = new Map<string, (args: never) => unknown>();
  const calls: FakeCall[] = [];
  let eventId = 0;

  const reply = (detail: object) =>
    document.dispatchEvent(new CustomEvent("fenro:reply", { detail: JSON.stringify(detail) }));

  const onCall = (event: Event) => {
    const { id, cmd, args } = JSON.parse((event as CustomEvent<string>).detail) as {
      id: number;
      cmd: CommandName;
      args: CommandArgs<CommandName>;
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
      .then(() => handler(args as never))
      .then(
        (value) => reply({ id, ok: true, value: value === undefined ? null : value }),
        (error: unknown) =>
          reply({ id, ok: false, error: error instanceof Error ? error.message : String(error) }),
      );
  };
  document.addEventListener("fenro:call", onCall);

  const emitRaw = (event: string, payload: unknown) =>
    document.dispatchEvent(new CustomEvent("fenro:event", { detail: JSON.stringify({ event, id: ++eventId, payload }) }));

  return {
    handle: (cmd, handler) => void handlers.set(cmd, handler),
    handleRaw: (cmd, handler) => void handlers.set(cmd, handler),
    calls,
    callsOf: <C extends CommandName>(cmd: C) => calls.filter((call): call is FakeCall<C> => call.cmd === cmd),
    emit: emitRaw,
    emitRaw,
    uninstall: () => document.removeEventListener("fenro:call", onCall),
  };
}
