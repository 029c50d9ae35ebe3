// The window's own title bar. The shell moves the window on a press of the
// primary button on an element carrying `data-drag-region` (and toggles
// maximize on a double press there); the buttons carry no marker.
type WindowOperation = "close" | "minimize" | "toggleMaximize";

function windowOperation(operation: WindowOperation): void {
  // The window module loads on first use; a failed operation leaves the window as it was.
  void import("../../shell/window").then((win) => win[operation]()).catch(() => {});
}

export function Titlebar() {
  return (
    <div className="titlebar" data-drag-region="">
      <span
        data-drag-region=""
        style={{ fontSize: 11, color: "var(--text-3)", fontWeight: 500, letterSpacing: "0.05em", paddingLeft: 8 }}
      >
        FENROCLIENT
      </span>
      <div className="titlebar-controls">
        <button type="button" className="titlebar-btn close" aria-label="Close" onClick={() => windowOperation("close")} />
        <button type="button" className="titlebar-btn minimize" aria-label="Minimize" onClick={() => windowOperation("minimize")} />
        <button
          type="button"
          className="titlebar-btn maximize"
          aria-label="Maximize"
          onClick={() => windowOperation("toggleMaximize")}
        />
      </div>
    </div>
  );
}
