// Calls `handler` with every payload of one back-end event while the component
// is mounted.  The latest handler is the one called, so it may close over
// fresh state without subscribing again.
import { useCallback, useRef } from "react";
import { listen, type EventMap, type EventName } from "./api";
import { useHeldSubscription } from "./useHeldSubscription";

export function useShellEvent<E extends EventName>(name: E, handler: (payload: EventMap[E]) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  const subscribe = useCallback(() => listen(name, (event) => latest.current(event.payload)), [name]);
  useHeldSubscription(subscribe);
}
