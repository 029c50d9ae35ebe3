// The running device-code sign-in: the code to enter, the page to enter it
// on, and the current step.
import { Check, Copy, ExternalLink } from "lucide-react";
import { Modal } from "../ui/Modal";
import { useI18n } from "../../lib/i18n";
import { copyText } from "../../lib/copyText";
import { useFlash } from "../../lib/useFlash";
import { isWebAddress, openExternal } from "../../lib/openExternal";
import type { LoginFlow } from "../../stores/useAuthStore";

export const COPIED_MS = 2000;

export interface SignInDialogProps {
  flow: LoginFlow;
  /** The step text to show, or null while waiting for the user. */
  status: string | null;
  onCancel: () => void;
}

/** Opens the sign-in page outside the program; without the shell's open, in a new browser window. */
export async function openSignInPage(uri: string): Promise<void> {
  if (await openExternal(uri)) return;
  if (isWebAddress(uri)) window.open(uri, "_blank", "noopener,noreferrer");
}

export function SignInDialog({ flow, status, onCancel }: SignInDialogProps) {
  const { t } = useI18n();
  const [copied, flashCopied] = useFlash(COPIED_MS);

  const copy = async () => {
    if (!(await copyText(flow.userCode, "[Accounts]"))) return;
    flashCopied();
  };

  return (
    <Modal onClose={onCancel}>
      <div className="flex w-full flex-col gap-4" data-testid="sign-in-dialog">
        <div>
          <h2 className="text-[18px] font-semibold">{t("accounts.msLogin")}</h2>
          <p className="mt-1 text-[14px] text-text-2">
            {t("accounts.msLoginDesc")}
          </p>
        </div>
        <div className="flex items-center gap-2">
          <div
            className="glass-input flex-1 text-center font-mono text-[20px] font-bold"
            style={{ letterSpacing: "6px" }}
            data-testid="user-code"
          >
            {flow.userCode}
          </div>
          <button
            type="button"
            className="glass-btn"
            aria-label="Copy"
            data-testid="copy-code"
            data-copied={copied ? "true" : "false"}
            onClick={() => void copy()}
          >
            {copied ? <Check size={16} /> : <Copy size={16} />}
          </button>
        </div>
        <button
          type="button"
          className="glass-btn glass-btn-primary flex w-full items-center justify-center gap-2"
          data-testid="open-sign-in-page"
          onClick={() => void openSignInPage(flow.verificationUri)}
        >
          <ExternalLink size={16} />
          {t("accounts.openLink", { uri: flow.verificationUri })}
        </button>
        <div className="flex items-center gap-2 text-[13px] text-text-2">
          <span
            className="inline-block h-2 w-2 rounded-full bg-text-1"
            style={{ animation: "pulse-glow 1.5s ease-in-out infinite" }}
          />
          <span data-testid="sign-in-status">{status ?? t("accounts.waiting")}</span>
        </div>
        <button type="button" className="glass-btn w-full" data-testid="cancel-sign-in" onClick={onCancel}>
          {t("common.cancel")}
        </button>
      </div>
    </Modal>
  );
}
