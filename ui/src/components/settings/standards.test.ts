import type { StandardPackage } from "../../lib/types";
import { addHit, entriesOf, formatDL, isAdded, modrinthType, removeEntry, searchFacetsFor } from "./standards";

const list: StandardPackage[] = [
  { title: "sodium", resource_type: "mod" },
  { title: "Iris Shaders", resource_type: "mod", slug: "iris", icon_url: "https://cdn/iris.png" },
  { title: "Faithful", resource_type: "resourcepack" },
  { title: "sodium", resource_type: "shader" },
];

describe("download counts", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1K"],
    [1500, "2K"],
    [2500, "3K"],
    [999_999, "1000K"],
    [1_000_000, "1.0M"],
    [1_250_000, "1.3M"],
    [1_350_000, "1.4M"],
    [12_345_678, "12.3M"],
  ])("%d is %s", (n, text) => expect(formatDL(n)).toBe(text));
});

describe("list rules", () => {
  it("a list shows its own type in list order", () => {
    expect(entriesOf(list, "mod").map((p) => p.title)).toEqual(["sodium", "Iris Shaders"]);
    expect(entriesOf(list, "shader").map((p) => p.title)).toEqual(["sodium"]);
  });

  it.each([
    ["mod", "iris", true, "by slug"],
    ["mod", "sodium", true, "a default entry by its exact title"],
    ["mod", "Sodium", false, "titles compare case-sensitively"],
    ["resourcepack", "sodium", false, "only the list's own type"],
    ["mod", "lithium", false, "absent"],
  ] as const)("isAdded(%s, %s) is %s (%s)", (type, slug, added, _why) => {
    expect(isAdded(list, type, slug)).toBe(added);
  });

  it("adding appends with slug and icon at the end of the whole list, once", () => {
    const hit = { slug: "lithium", title: "Lithium", icon_url: null };
    const next = addHit(list, "mod", hit);
    expect(next).toEqual([...list, { title: "Lithium", resource_type: "mod", slug: "lithium", icon_url: null }]);
    expect(addHit(next, "mod", hit)).toEqual(next);
    expect(addHit(list, "mod", { slug: "sodium", title: "Sodium", icon_url: null })).toEqual(list);
  });

  it("removing by title takes every entry of the type with that title, by slug what the slug marks", () => {
    const doubled = [...list, { title: "sodium", resource_type: "mod" as const }];
    expect(removeEntry(doubled, "mod", undefined, "sodium").map((p) => `${p.resource_type}:${p.title}`)).toEqual([
      "mod:Iris Shaders",
      "resourcepack:Faithful",
      "shader:sodium",
    ]);
    expect(removeEntry(list, "mod", "iris", "Iris Shaders").map((p) => p.title)).toEqual(["sodium", "Faithful", "sodium"]);
    // A result row's X for a default entry named by the hit's slug removes it.
    expect(removeEntry(list, "mod", "sodium", "Sodium").map((p) => `${p.resource_type}:${p.title}`)).toEqual([
      "mod:Iris Shaders",
      "resourcepack:Faithful",
      "shader:sodium",
    ]);
  });

  it("searches by Modrinth project type, unknown types unchanged", () => {
    expect(searchFacetsFor("resourcepack")).toEqual([["project_type:resourcepack"]]);
    expect(modrinthType("shader")).toBe("shader");
    expect(modrinthType("datapack")).toBe("datapack");
  });
});
