// Every store the page creates during a test run starts each test from the
// state it was created with: the test setup resets them all after each test.
import { act } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import type * as Zustand from "zustand";

export * from "zustand";

const { create: actualCreate, createStore: actualCreateStore } = await vi.importActual<typeof Zustand>("zustand");

/** One function per store created so far, each putting its store back to its first state. */
export const storeResetFns = new Set<() => void>();

function recorded<T, S extends Zustand.StoreApi<T>>(store: S): S {
  const initial = store.getInitialState();
  storeResetFns.add(() => store.setState(initial, true));
  return store;
}

const createUncurried = <T>(creator: Zustand.StateCreator<T>) => recorded<T, Zustand.UseBoundStore<Zustand.StoreApi<T>>>(actualCreate(creator));

export const create = (<T>(creator: Zustand.StateCreator<T>) =>
  typeof creator === "function" ? createUncurried(creator) : createUncurried) as typeof Zustand.create;

const createStoreUncurried = <T>(creator: Zustand.StateCreator<T>) => recorded<T, Zustand.StoreApi<T>>(actualCreateStore(creator));

export const createStore = (<T>(creator: Zustand.StateCreator<T>) =>
  typeof creator === "function" ? createStoreUncurried(creator) : createStoreUncurried) as typeof Zustand.createStore;

afterEach(() => {
  act(() => storeResetFns.forEach((reset) => reset()));
});
