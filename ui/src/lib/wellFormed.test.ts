import { describe, expect, it } from "vitest";
import { wellFormed } from "./wellFormed";

describe("wellFormed", () => {
  it.each([
    ["a lone leading surrogate", "Mod \uD83D title", "Mod \uFFFD title"],
    ["a lone trailing surrogate", "\uDE00x", "\uFFFDx"],
    ["two leading ones in a row", "\uD83D\uD83D", "\uFFFD\uFFFD"],
    ["a reversed pair", "\uDE00\uD83D", "\uFFFD\uFFFD"],
    ["a lone one at the end", "end\uD83D", "end\uFFFD"],
    ["a whole pair (an emoji), kept", "\uD83D\uDE00 ok", "\uD83D\uDE00 ok"],
    ["plain text, kept", "Sodium", "Sodium"],
    ["nothing", "", ""],
  ])("%s", (_name, text, expected) => {
    expect(wellFormed(text)).toBe(expected);
  });
});
