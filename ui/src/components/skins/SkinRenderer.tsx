// One side of the character drawn from a skin texture at texture resolution
// and enlarged without smoothing; a sideways drag turns it between the four
// views (one view per 40 px).
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import {
  SIDES,
  SKIN_CANVAS_HEIGHT,
  canvasWidth,
  displayWidth,
  renderSide,
  viewAfterDrag,
} from "../../lib/skinRegions";
import { useDocumentDrag } from "../../lib/useDocumentDrag";

export interface SkinRendererProps {
  skinData: string;
  slim?: boolean;
  height?: number;
  className?: string;
}

export function SkinRenderer({ skinData, slim = false, height = 200, className }: SkinRendererProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [view, setView] = useState(0);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const followDrag = useDocumentDrag();
  const side = SIDES[view];

  useEffect(() => {
    let live = true;
    setImage(null);
    const img = new Image();
    img.onload = () => {
      if (live) setImage(img);
    };
    img.src = skinData;
    return () => {
      live = false;
    };
  }, [skinData, slim]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    canvas.width = canvasWidth(slim, side);
    canvas.height = SKIN_CANVAS_HEIGHT;
    if (!image) return;
    const ctx = canvas.getContext("2d");
    if (ctx) renderSide(ctx, image, image.naturalHeight, slim, side);
  }, [image, slim, side]);

  const startDrag = (event: ReactMouseEvent) => {
    const startX = event.clientX;
    const startView = view;
    followDrag((e) => setView(viewAfterDrag(startView, startX, e.clientX)));
  };

  return (
    <div
      className={className}
      style={{ display: "inline-block", cursor: "grab", userSelect: "none" }}
      title="Drag to rotate"
      data-skin-side={side}
      onMouseDown={startDrag}
    >
      <canvas
        ref={canvasRef}
        style={{
          height,
          width: displayWidth(slim, side, height),
          imageRendering: "pixelated",
          pointerEvents: "none",
          display: "block",
        }}
      />
    </div>
  );
}
