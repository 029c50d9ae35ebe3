// A failure the user should see (a sign-in, a settings save, a page that could
// not be shown), with its way out: by default a button that dismisses it.
import { AlertTriangle } from "lucide-react";
import type { ReactNode } from "react";

export interface FailureBoxProps {
  title: string;
  text: string;
  /** Marks the box; its text carries the same mark followed by "-text". */
  testId: string;
  onDismiss?: () => void;
  /** Shown instead of the dismiss button. */
  action?: ReactNode;
  /** A red edge around the box (the page's own failures have the plain glass edge). */
  outlined?: boolean;
}

export function FailureBox({ title, text, testId, onDismiss, action, outlined = true }: FailureBoxProps) {
  return (
    <div
      className="glass flex items-start gap-3 p-4"
      style={outlined ? { borderColor: "rgba(255,102,102,0.3)" } : undefined}
      role="alert"
      data-testid={testId}
    >
      <AlertTriangle size={18} className="mt-0.5 shrink-0 text-danger" />
      <div className="min-w-0 flex-1">
        <div className="text-[14px] font-medium text-danger">{title}</div>
        <div className="text-[13px] break-all text-text-2" data-testid={`${testId}-text`}>
          {text}
        </div>
      </div>
      {action ?? (
        <button type="button" className="glass-btn" aria-label="Dismiss" onClick={onDismiss}>
          {"\u2715"}
        </button>
      )}
    </div>
  );
}
