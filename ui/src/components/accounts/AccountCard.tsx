// One stored account: head, name, active badge, shortened uuid and a remove button.
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { useI18n } from "../../lib/i18n";
import { avatarHeadUrl } from "../../lib/endpoints";
import type { Account } from "../../lib/types";

export interface AccountCardProps {
  account: Account;
  onSelect: (uuid: string) => void;
  onRemove: (uuid: string) => void;
}

export function shortUuid(uuid: string): string {
  return `${uuid.slice(0, 8)}...`;
}

export function AccountCard({ account, onSelect, onRemove }: AccountCardProps) {
  const { t } = useI18n();
  const [imageFailed, setImageFailed] = useState(false);
  return (
    <div
      className="glass flex cursor-pointer items-center gap-4 p-5"
      style={account.is_active ? { borderColor: "rgba(255,255,255,0.16)" } : undefined}
      data-testid="account-row"
      data-uuid={account.uuid}
      data-active={account.is_active ? "true" : "false"}
      onClick={() => onSelect(account.uuid)}
    >
      <div className="h-12 w-12 shrink-0 overflow-hidden rounded-xl bg-white-6">
        {!imageFailed && (
          <img
            src={avatarHeadUrl(account.uuid, 48)}
            alt={account.username}
            width={48}
            height={48}
            onError={() => setImageFailed(true)}
          />
        )}
      </div>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate text-[15px] font-medium" data-testid="account-name">
            {account.username}
          </span>
          {account.is_active && (
            <span
              className="rounded-md px-2 py-0.5 text-[11px] font-medium"
              style={{ background: "rgba(255,255,255,0.1)" }}
              data-testid="account-active"
            >
              {t("accounts.active")}
            </span>
          )}
        </div>
        <div className="font-mono text-[12px] text-text-3">
          {shortUuid(account.uuid)}
        </div>
      </div>
      <button
        type="button"
        className="glass-btn glass-btn-danger"
        title={t("accounts.remove")}
        aria-label={t("accounts.remove")}
        data-testid="account-remove"
        onClick={(event) => {
          event.stopPropagation();
          onRemove(account.uuid);
        }}
      >
        <Trash2 size={16} />
      </button>
    </div>
  );
}
