import type { UpdateInfo } from "../lib/types";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { useUpdateStore } from "./useUpdateStore";
import { deferred } from "../test/testRecords";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  useUpdateStore.setState({ updateAvailable: null, checking: false, dismissed: false });
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

const offer = { version: "0.2.0", download_url: "https://dl.test/x", changelog: "Fixes" };

describe("useUpdateStore", () => {
  it("stores the offer while checking is shown; a later 'none' replaces it", async () => {
    const answer = deferred<UpdateInfo | null>();
    shell.handle("check_for_updates", () => answer.promise);
    const done = useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState().checking).toBe(true);
    answer.resolve(offer);
    await done;
    expect(useUpdateStore.getState()).toMatchObject({ checking: false, updateAvailable: offer });

    shell.handle("check_for_updates", () => null);
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState().updateAvailable).toBeNull();
  });

  it("a failed check logs a warning and keeps the offer", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    useUpdateStore.setState({ updateAvailable: offer });
    shell.handle("check_for_updates", () => {
      throw new Error("Failed to check updates: timeout");
    });
    await expect(useUpdateStore.getState().checkForUpdates()).resolves.toBeUndefined();
    expect(useUpdateStore.getState()).toMatchObject({ checking: false, updateAvailable: offer });
    expect(warn).toHaveBeenCalledWith("[Update] Check failed:", "Failed to check updates: timeout");
  });

  it.each([
    ["a version that is no text", { version: { major: 0 }, download_url: "https://dl.test/x" }],
    ["no download address", { version: "0.2.0" }],
    ["a change log that is no text", { version: "0.2.0", download_url: "https://dl.test/x", changelog: ["a"] }],
    ["a list", [offer]],
    ["a text", "0.2.0"],
  ])("an answer with %s is no offer: it is logged and the one shown stays", async (_name, answer) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    useUpdateStore.setState({ updateAvailable: offer });
    shell.handleRaw("check_for_updates", () => answer);
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState()).toMatchObject({ checking: false, updateAvailable: offer });
    expect(warn).toHaveBeenCalledWith("[Update] Check failed:", "the answer is not an update offer");
  });

  it("keeps the offer's texts well-formed", async () => {
    shell.handle("check_for_updates", () => ({ version: "0.2.0\uD83D", download_url: "https://dl.test/x", changelog: null }));
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState().updateAvailable).toEqual({
      version: "0.2.0\uFFFD",
      download_url: "https://dl.test/x",
      changelog: null,
    });
  });

  it("dismiss stays through later checks", async () => {
    useUpdateStore.getState().dismiss();
    shell.handle("check_for_updates", () => offer);
    await useUpdateStore.getState().checkForUpdates();
    expect(useUpdateStore.getState()).toMatchObject({ dismissed: true, updateAvailable: offer });
  });
});
