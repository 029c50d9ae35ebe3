import { fireEvent, render, screen } from "@testing-library/react";
import { Modal, isDragHandle } from "./Modal";

function box(element: HTMLElement, width = 400, height = 300) {
  element.getBoundingClientRect = () =>
    ({ left: 100, top: 50, width, height, right: 100 + width, bottom: 50 + height, x: 100, y: 50, toJSON: () => ({}) }) as DOMRect;
}

describe("Modal", () => {
  it("renders into the body outside its parent, overlay holding the content", () => {
    const { container } = render(
      <div id="parent">
        <Modal>
          <p>hello</p>
        </Modal>
      </div>,
    );
    const overlay = document.body.querySelector(".modal-overlay")!;
    expect(overlay.parentElement).toBe(document.body);
    expect(container.querySelector(".modal-overlay")).toBeNull();
    expect(overlay.querySelector(".modal-content")).toHaveTextContent("hello");
  });

  it("Escape closes when onClose is given and does nothing otherwise", () => {
    const onClose = vi.fn();
    const { unmount } = render(<Modal onClose={onClose}>x</Modal>);
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.keyDown(document.body, { key: "Enter" });
    expect(onClose).toHaveBeenCalledTimes(1);
    unmount();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    render(<Modal>y</Modal>);
    expect(() => fireEvent.keyDown(document.body, { key: "Escape" })).not.toThrow();
  });

  it("closes on a backdrop click that began on the backdrop, never from the content", () => {
    const onClose = vi.fn();
    render(
      <Modal onClose={onClose}>
        <span>inside</span>
      </Modal>,
    );
    const overlay = document.querySelector(".modal-overlay")!;
    fireEvent.mouseDown(screen.getByText("inside"));
    fireEvent.click(screen.getByText("inside"));
    expect(onClose).not.toHaveBeenCalled();
    // A selection dragged from the content out to the backdrop.
    fireEvent.mouseDown(screen.getByText("inside"));
    fireEvent.click(overlay);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(overlay);
    fireEvent.click(overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    [200, 10, true],
    [200, 56, true],
    [200, 116, false],
    [5, 150, true],
    [395, 150, true],
    [200, 292, true],
    [200, 280, false],
  ])("a press at (%i, %i) of a 400x300 box drags: %s", (x, y, drags) => {
    expect(isDragHandle(x, y, 400, 300)).toBe(drags);
  });

  it("drags by the top band, adds up over drags, and ignores presses on controls", () => {
    render(
      <Modal>
        <h2>Title</h2>
        <button>act</button>
        <div data-testid="middle">middle</div>
      </Modal>,
    );
    const content = document.querySelector<HTMLElement>(".modal-content")!;
    box(content);
    fireEvent.mouseDown(screen.getByText("act"), { clientX: 300, clientY: 60 });
    fireEvent.mouseMove(document, { clientX: 350, clientY: 90 });
    expect(content.style.transform).toBe("");
    fireEvent.mouseUp(document);

    fireEvent.mouseDown(screen.getByTestId("middle"), { clientX: 300, clientY: 200 });
    fireEvent.mouseMove(document, { clientX: 350, clientY: 250 });
    expect(content.style.transform).toBe("");
    fireEvent.mouseUp(document);

    fireEvent.mouseDown(screen.getByText("Title"), { clientX: 300, clientY: 60 });
    fireEvent.mouseMove(document, { clientX: 330, clientY: 80 });
    expect(content.style.transform).toBe("translate(30px, 20px)");
    fireEvent.mouseUp(document);
    fireEvent.mouseMove(document, { clientX: 500, clientY: 500 });
    expect(content.style.transform).toBe("translate(30px, 20px)");

    // jsdom computes no transform matrix from the style; the test gives the
    // second drag the matrix a browser would report.
    const real = window.getComputedStyle;
    vi.spyOn(window, "getComputedStyle").mockImplementation((el) =>
      el === content ? ({ transform: "matrix(1, 0, 0, 1, 30, 20)" } as CSSStyleDeclaration) : real(el),
    );
    fireEvent.mouseDown(content, { clientX: 105, clientY: 200 });
    fireEvent.mouseMove(document, { clientX: 115, clientY: 195 });
    expect(content.style.transform).toBe("translate(40px, 15px)");
    fireEvent.mouseUp(document);
    vi.restoreAllMocks();
  });
});
