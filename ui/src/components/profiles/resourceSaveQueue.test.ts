import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createSaveQueue, mergeNewEntries, resourceSaves } from "./resourceSaveQueue";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import type { InstanceResource } from "../../lib/types";

const entry = (slug: string, enabled = true): InstanceResource => ({
  slug,
  title: slug,
  icon_url: null,
  resource_type: "mod",
  enabled,
  version_id: null,
  file_name: null,
  file_url: null,
});

/** A writer whose writes end only when the test says so. */
function heldWriter() {
  const writes: { profileId: string; slugs: string[]; end: (error?: string) => void }[] = [];
  const write = (profileId: string, resources: InstanceResource[]) =>
    new Promise<void>((resolve, reject) => {
      writes.push({
        profileId,
        slugs: resources.map((r) => r.slug),
        end: (error) => (error ? reject(error) : resolve()),
      });
    });
  return { writes, write };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("resource list save queue", () => {
  it("runs one write per profile at a time and then only the newest waiting list", async () => {
    const { writes, write } = heldWriter();
    const queue = createSaveQueue(write);
    const done: string[] = [];
    void queue.save("p", [entry("a")]).then(() => done.push("first"));
    void queue.save("p", [entry("a"), entry("b")]).then(() => done.push("second"));
    void queue.save("p", [entry("a"), entry("b"), entry("c")]).then(() => done.push("third"));
    expect(writes.map((w) => w.slugs)).toEqual([["a"]]);
    expect(queue.busy("p")).toBe(true);

    writes[0].end();
    await tick();
    // The middle list was overtaken before it could start: it is never written.
    expect(writes.map((w) => w.slugs)).toEqual([["a"], ["a", "b", "c"]]);
    expect(done).toEqual(["first"]);

    writes[1].end();
    await tick();
    expect(done).toEqual(["first", "second", "third"]);
    expect(queue.busy("p")).toBe(false);
  });

  it("keeps profiles apart", () => {
    const { writes, write } = heldWriter();
    const queue = createSaveQueue(write);
    void queue.save("p", [entry("a")]);
    void queue.save("q", [entry("b")]);
    expect(writes.map((w) => [w.profileId, w.slugs])).toEqual([
      ["p", ["a"]],
      ["q", ["b"]],
    ]);
  });

  it("passes a failed write's error to its callers and still writes the newer list", async () => {
    const { writes, write } = heldWriter();
    const queue = createSaveQueue(write);
    const first = queue.save("p", [entry("a")]);
    const second = queue.save("p", [entry("a", false)]);
    writes[0].end("disk full");
    await expect(first).rejects.toBe("disk full");
    await tick();
    expect(writes).toHaveLength(2);
    writes[1].end();
    await expect(second).resolves.toBeUndefined();
  });

  describe("over the shell", () => {
    let shell: FakeShell;
    beforeEach(() => (shell = installFakeShell()));
    afterEach(() => shell.uninstall());

    it("sends save_instance_resources with profileId and the whole list", async () => {
      shell.handle("save_instance_resources", () => null);
      await resourceSaves.save("id-1", [entry("sodium")]);
      expect(shell.callsOf("save_instance_resources")).toEqual([
        { cmd: "save_instance_resources", args: { profileId: "id-1", resources: [entry("sodium")] } },
      ]);
    });
  });
});

describe("mergeNewEntries", () => {
  it("appends only slugs not present, in order, once each", () => {
    const merged = mergeNewEntries([entry("a"), entry("b", false)], [entry("b"), entry("c"), entry("c"), entry("d")]);
    expect(merged.map((r) => [r.slug, r.enabled])).toEqual([
      ["a", true],
      ["b", false],
      ["c", true],
      ["d", true],
    ]);
  });
});
