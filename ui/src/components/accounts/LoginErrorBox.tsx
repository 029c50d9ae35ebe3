// The failure of the last sign-in attempt, shown until it is dismissed.
import { AlertTriangle } from "lucide-react";

export interface LoginErrorBoxProps {
  text: string;
  onDismiss: () => void;
}

export function LoginErrorBox({ text, onDismiss }: LoginErrorBoxProps) {
  return (
    <div
      className="glass flex items-start gap-3 p-4"
      style={{ borderColor: "rgba(255,102,102,0.3)" }}
      role="alert"
      data-testid="login-error"
    >
      <AlertTriangle size={18} color="#ff6666" className="mt-0.5 shrink-0" />
      <div className="min-w-0 flex-1">
        <div className="text-[14px] font-medium" style={{ color: "#ff6666" }}>
          Login failed
        </div>
        <div className="text-[13px] break-all" style={{ color: "var(--text-2)" }} data-testid="login-error-text">
          {text}
        </div>
      </div>
      <button type="button" className="glass-btn" aria-label="Dismiss" onClick={onDismiss}>
        {"\u2715"}
      </button>
    </div>
  );
}
