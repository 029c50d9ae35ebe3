// The shared dialog: an overlay over the whole window holding one content
// box, closed by Escape or by a click on the backdrop, and movable by its
// top band or its edges.
import { useEffect, useRef, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useDocumentDrag } from "../../lib/useDocumentDrag";

export interface ModalProps {
  children: ReactNode;
  onClose?: () => void;
}

/** Presses inside these never start a drag (the nearest such ancestor counts). */
const INTERACTIVE = "button, input, select, textarea, a, [role='button'], label";
const DRAG_TOP_BAND = 56;
const DRAG_EDGE = 12;

/** The translation part of an element's computed transform. */
function currentTranslation(element: HTMLElement): { x: number; y: number } {
  const transform = getComputedStyle(element).transform;
  if (!transform || transform === "none") return { x: 0, y: 0 };
  const values = transform.match(/matrix(3d)?\(([^)]*)\)/);
  if (!values) return { x: 0, y: 0 };
  const numbers = values[2].split(",").map((value) => Number.parseFloat(value));
  return values[1] ? { x: numbers[12] || 0, y: numbers[13] || 0 } : { x: numbers[4] || 0, y: numbers[5] || 0 };
}

/** Whether a press at (x, y) inside a box of this size starts a drag. */
export function isDragHandle(x: number, y: number, width: number, height: number): boolean {
  return y <= DRAG_TOP_BAND || x <= DRAG_EDGE || width - x <= DRAG_EDGE || height - y <= DRAG_EDGE;
}

export function Modal({ children, onClose }: ModalProps) {
  const contentRef = useRef<HTMLDivElement>(null);
  // A backdrop click counts only when the press began on the backdrop too
  // (a text selection dragged out of the dialog ends with a click there).
  const pressOnOverlay = useRef(false);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const startDrag = useDocumentDrag();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCloseRef.current?.();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const onContentMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    const content = contentRef.current;
    if (!content) return;
    const target = event.target as Element;
    if (target.closest(INTERACTIVE)) return;
    const box = content.getBoundingClientRect();
    if (!isDragHandle(event.clientX - box.left, event.clientY - box.top, box.width, box.height)) return;
    event.preventDefault();
    const start = { x: event.clientX, y: event.clientY };
    const origin = currentTranslation(content);
    startDrag((move) => {
      content.style.transform = `translate(${origin.x + move.clientX - start.x}px, ${origin.y + move.clientY - start.y}px)`;
    });
  };

  return createPortal(
    <div
      className="modal-overlay"
      onMouseDown={(event) => {
        pressOnOverlay.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget && pressOnOverlay.current) onCloseRef.current?.();
        pressOnOverlay.current = false;
      }}
    >
      <div ref={contentRef} className="modal-content" onMouseDown={onContentMouseDown}>
        {children}
      </div>
    </div>,
    document.body,
  );
}
