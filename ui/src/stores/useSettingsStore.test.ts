import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { SETTINGS_NOT_LOADED, defaultSettings, useSettingsStore } from "./useSettingsStore";
import { deferred, settle } from "../test/testRecords";
import type { DetectedJava, Settings } from "../lib/types";

let shell: FakeShell;
const stored: Settings = {
  default_memory_mb: 2048,
  download_threads: 4,
  close_on_launch: true,
  show_console: false,
  java_paths: [{ path: "/jvm/bin/java", version: "21", is_auto: true }],
  standard_packages: [{ title: "Sodium", resource_type: "mod" }],
};

beforeEach(async () => {
  shell = installFakeShell();
  useSettingsStore.setState({ settings: defaultSettings, loaded: false, saving: false, detectedJava: [], isLoading: false });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(async () => {
  await settle();
  shell.uninstall();
  vi.restoreAllMocks();
});

const state = () => useSettingsStore.getState();

async function load() {
  shell.handle("get_settings", () => stored);
  await state().loadSettings();
}

describe("useSettingsStore", () => {
  it("starts from the default record, not loaded", () => {
    expect(state().settings).toEqual({ ...defaultSettings, standard_packages: [] });
    expect(state().loaded).toBe(false);
  });

  it("loadSettings takes the record; a failure keeps the shown one", async () => {
    await load();
    expect(state()).toMatchObject({ settings: stored, loaded: true });
    shell.handle("get_settings", () => {
      throw new Error("x");
    });
    await expect(state().loadSettings()).rejects.toBe("x");
    expect(state().settings).toEqual(stored);
  });

  it("never sends the default record before the real one has loaded", async () => {
    shell.handle("update_settings", () => null);
    await expect(state().updateSettings({ ...defaultSettings, download_threads: 2 })).rejects.toBe(SETTINGS_NOT_LOADED);
    expect(shell.callsOf("update_settings")).toHaveLength(0);
  });

  it("shows a sent record only once the back end accepted it", async () => {
    await load();
    const answer = deferred<null>();
    shell.handle("update_settings", () => answer.promise);
    const next = { ...stored, download_threads: 16 };
    const done = state().updateSettings(next);
    expect(state().settings.download_threads).toBe(4);
    expect(state().saving).toBe(true);
    answer.resolve(null);
    await done;
    expect(shell.callsOf("update_settings")[0].args).toEqual({ settings: next });
    expect(state().settings).toEqual(next);
    expect(state().saving).toBe(false);
  });

  it("a refused save rejects with the text and leaves the shown record", async () => {
    await load();
    shell.handle("update_settings", () => {
      throw new Error("Write error: read-only");
    });
    await expect(state().updateSettings({ ...stored, show_console: true })).rejects.toBe("Write error: read-only");
    expect(state().settings).toEqual(stored);
    expect(state().saving).toBe(false);
  });

  it("saves one at a time, merging the changes made meanwhile into the latest record", async () => {
    await load();
    const answers = [deferred<null>(), deferred<null>()];
    let call = 0;
    shell.handle("update_settings", () => answers[call++].promise);
    // Each change is built from the shown record, as a page does.
    const first = state().updateSettings({ ...state().settings, download_threads: 16 });
    const second = state().updateSettings({ ...state().settings, close_on_launch: false });
    const third = state().updateSettings({ ...state().settings, default_memory_mb: 8192 });
    await settle();
    expect(shell.callsOf("update_settings")).toHaveLength(1);
    answers[0].resolve(null);
    await first;
    await settle();
    const sent = shell.callsOf("update_settings").map((c) => c.args.settings as Settings);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual({ ...stored, download_threads: 16, close_on_launch: false, default_memory_mb: 8192 });
    answers[1].resolve(null);
    await Promise.all([second, third]);
    expect(state().settings).toEqual(sent[1]);
  });

  it("a refused save does not carry its change into the next one", async () => {
    await load();
    const answers = [deferred<null>(), deferred<null>()];
    let call = 0;
    shell.handle("update_settings", () => answers[call++].promise);
    const first = state().updateSettings({ ...stored, download_threads: 16 });
    const second = state().updateSettings({ ...stored, show_console: true });
    answers[0].reject(new Error("Write error: full"));
    await expect(first).rejects.toBe("Write error: full");
    await settle();
    answers[1].resolve(null);
    await second;
    expect(state().settings).toEqual({ ...stored, show_console: true });
  });

  it("detectJava fills the pairs; one detection at a time; a failure only clears the flag", async () => {
    const answer = deferred<DetectedJava[]>();
    shell.handle("detect_java", () => answer.promise);
    const a = state().detectJava();
    const b = state().detectJava();
    expect(state().isLoading).toBe(true);
    answer.resolve([["/jvm/bin/java", "21.0.2"]]);
    await Promise.all([a, b]);
    expect(shell.callsOf("detect_java")).toHaveLength(1);
    expect(state()).toMatchObject({ isLoading: false, detectedJava: [["/jvm/bin/java", "21.0.2"]] });

    shell.handle("detect_java", () => {
      throw new Error("x");
    });
    await expect(state().detectJava()).resolves.toBeUndefined();
    expect(state()).toMatchObject({ isLoading: false, detectedJava: [["/jvm/bin/java", "21.0.2"]] });
  });
});
