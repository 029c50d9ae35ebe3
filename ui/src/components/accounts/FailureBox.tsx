// A failure the user should see (a sign-in, a settings save), shown until dismissed.
import { AlertTriangle } from "lucide-react";

export interface FailureBoxProps {
  title: string;
  text: string;
  onDismiss: () => void;
  /** Marks the box; its text carries the same mark followed by "-text". */
  testId: string;
}

export function FailureBox({ title, text, onDismiss, testId }: FailureBoxProps) {
  return (
    <div
      className="glass flex items-start gap-3 p-4"
      style={{ borderColor: "rgba(255,102,102,0.3)" }}
      role="alert"
      data-testid={testId}
    >
      <AlertTriangle size={18} className="mt-0.5 shrink-0 text-danger" />
      <div className="min-w-0 flex-1">
        <div className="text-[14px] font-medium text-danger">
          {title}
        </div>
        <div className="text-[13px] break-all text-text-2" data-testid={`${testId}-text`}>
          {text}
        </div>
      </div>
      <button type="button" className="glass-btn" aria-label="Dismiss" onClick={onDismiss}>
        {"\u2715"}
      </button>
    </div>
  );
}
