import { describe, expect, it } from "vitest";
import { exportFileName, formatDownloads } from "./editorOptions";

describe("formatting", () => {
  it.each([
    [999, "999"],
    [1000, "1.0K"],
    [1500, "1.5K"],
    [999_999, "1000.0K"],
    [2_345_678, "2.3M"],
  ])("formatDownloads(%i) is %s", (n, shown) => expect(formatDownloads(n)).toBe(shown));

  it.each([
    ["My Pack #1", "My_Pack__1.fenropack"],
    ["Überpack", "_berpack.fenropack"],
    ["Пак", "___.fenropack"],
    ["A\u{1F680}", "A__.fenropack"],
    ["../../etc", "______etc.fenropack"],
  ])("export name of %j is %s", (name, file) => expect(exportFileName(name)).toBe(file));
});
