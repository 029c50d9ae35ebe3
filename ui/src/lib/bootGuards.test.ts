import { installBootGuards, isBlockedKey } from "./bootGuards";

describe("boot guards", () => {
  it.each<[string, boolean, boolean, boolean]>([
    // key, ctrl, shift, blocked
    ["F12", false, false, false],
    ["F12", true, false, false],
    ["I", true, true, false],
    ["f", true, false, true],
    ["F", true, true, true],
    ["p", true, false, true],
    ["g", true, false, true],
    ["u", true, false, true],
    ["F5", false, false, true],
    ["F7", false, false, true],
    ["r", true, false, true],
    ["R", true, true, true],
    ["c", true, false, false],
    ["v", true, false, false],
    ["a", true, false, false],
    ["f", false, false, false],
    ["r", false, false, false],
    ["F6", false, false, false],
  ])("%s ctrl=%s shift=%s blocked=%s", (key, ctrlKey, shiftKey, blocked) => {
    expect(isBlockedKey({ key, ctrlKey, shiftKey })).toBe(blocked);
  });

  it("prevents the context menu, blocked keys and drag starts on the document; passing keys keep their default", () => {
    const remove = installBootGuards();
    const fire = (event: Event) => {
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const page = vi.fn();
    document.addEventListener("keydown", page);
    try {
      expect(fire(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }))).toBe(true);
      expect(fire(new Event("dragstart", { bubbles: true, cancelable: true }))).toBe(true);
      expect(fire(new KeyboardEvent("keydown", { key: "r", ctrlKey: true, bubbles: true, cancelable: true }))).toBe(true);
      expect(fire(new KeyboardEvent("keydown", { key: "c", ctrlKey: true, bubbles: true, cancelable: true }))).toBe(false);
      // A blocked key still reaches the page's own handlers.
      expect(page).toHaveBeenCalledTimes(2);
    } finally {
      remove();
      document.removeEventListener("keydown", page);
    }
    expect(fire(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }))).toBe(false);
  });
});
