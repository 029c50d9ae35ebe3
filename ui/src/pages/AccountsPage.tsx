// Accounts: the stored accounts, the active one, and the device-code sign-in.
import { Plus } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { AccountCard } from "../components/accounts/AccountCard";
import { FailureBox } from "../components/ui/FailureBox";
import { SignInDialog } from "../components/accounts/SignInDialog";
import { startSignInPoll } from "../components/accounts/signInPoll";
import { errorText } from "../lib/api";
import { useI18n } from "../lib/i18n";
import { useShellEvent } from "../lib/useShellEvent";
import { useAuthStore, type LoginFlow } from "../stores/useAuthStore";

export function AccountsPage() {
  const { t } = useI18n();
  const accounts = useAuthStore((s) => s.accounts);
  const loginFlow = useAuthStore((s) => s.loginFlow);
  const authStage = useAuthStore((s) => s.authStage);
  const isLoading = useAuthStore((s) => s.isLoading);
  const { loadAccounts, startLogin, pollLogin, completeLogin, cancelLogin, removeAccount, setActiveAccount } =
    useAuthStore.getState();

  const [authError, setAuthError] = useState<string | null>(null);
  const [authProgress, setAuthProgress] = useState<string | null>(null);
  // The sign-in whose completion is running: step texts of any other one are not shown.
  const completing = useRef<LoginFlow | null>(null);

  useEffect(() => {
    loadAccounts().catch((error: unknown) => console.warn("[Accounts] Loading failed:", error));
  }, [loadAccounts]);

  useShellEvent("auth-progress", (stage) => {
    if (completing.current !== null) setAuthProgress(stage);
  });

  useEffect(() => {
    setAuthProgress(null);
    if (!loginFlow) return;
    setAuthError(null);
    const stop = startSignInPoll({
      poll: pollLogin,
      complete: (tokens) => {
        completing.current = loginFlow;
        return completeLogin(tokens);
      },
      onPollError: (text, shown) => {
        // A failed poll ends the sign-in: a dialog that no longer polls would wait for ever.
        if (useAuthStore.getState().loginFlow === loginFlow) cancelLogin();
        if (shown) setAuthError(text);
      },
      onCompleteError: (text) => {
        // A newer sign-in running by now keeps its clean dialog.
        const now = useAuthStore.getState().loginFlow;
        if (now === null || now === loginFlow) setAuthError(text);
      },
    });
    return () => {
      stop();
      completing.current = null;
    };
  }, [loginFlow, pollLogin, completeLogin, cancelLogin]);

  const addAccount = async () => {
    setAuthError(null);
    try {
      await startLogin();
    } catch (error) {
      setAuthError(errorText(error));
    }
  };

  const quietly = (action: Promise<void>) =>
    action.catch((error: unknown) => console.warn("[Accounts] Failed:", error));

  return (
    <div className="fade-in mx-auto flex h-full w-full max-w-[600px] flex-col gap-4 overflow-y-auto p-6">
      <div className="flex items-center justify-between">
        <h1 className="text-[20px] font-semibold">{t("accounts.title")}</h1>
        <button
          type="button"
          className="glass-btn glass-btn-primary flex items-center gap-2"
          disabled={isLoading || loginFlow !== null}
          data-testid="add-account"
          onClick={() => void addAccount()}
        >
          <Plus size={16} />
          {t("accounts.addAccount")}
        </button>
      </div>

      {authError !== null && (
        <FailureBox title="Login failed" text={authError} testId="login-error" onDismiss={() => setAuthError(null)} />
      )}

      {accounts.length === 0 ? (
        <div className="glass p-6 text-center" data-testid="no-accounts">
          <div className="text-[15px] font-medium">{t("accounts.noAccounts")}</div>
          <div className="mt-1 text-[13px] text-text-3">
            {t("accounts.noAccountsHint")}
          </div>
        </div>
      ) : (
        <div className="flex flex-col gap-4">
          {accounts.map((account) => (
            <AccountCard
              key={account.uuid}
              account={account}
              onSelect={(uuid) => void quietly(setActiveAccount(uuid))}
              onRemove={(uuid) => void quietly(removeAccount(uuid))}
            />
          ))}
        </div>
      )}

      {loginFlow !== null && (
        <SignInDialog flow={loginFlow} status={authProgress ?? authStage} onCancel={cancelLogin} />
      )}
    </div>
  );
}
