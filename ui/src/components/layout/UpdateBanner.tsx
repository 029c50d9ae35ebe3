// The offer of a newer version, until the user closes it.
import { Download, X } from "lucide-react";
import { useUpdateStore } from "../../stores/useUpdateStore";
import { openExternal } from "../../lib/openExternal";

export function UpdateBanner() {
  const update = useUpdateStore((state) => state.updateAvailable);
  const dismissed = useUpdateStore((state) => state.dismissed);
  const dismiss = useUpdateStore((state) => state.dismiss);
  if (!update || dismissed) return null;

  return (
    <div
      className="relative z-20 flex items-center gap-3 border-b border-b-white-8 bg-white-6 px-4 py-2 text-[13px]"
      data-testid="update-banner"
    >
      <Download className="text-soft-white" size={14} />
      <div className="min-w-0 flex-1">
        <span className="font-bold">FenroClient v{update.version}</span> is available!
        {update.changelog ? (
          <span className="ml-2 text-text-3">
            {update.changelog}
          </span>
        ) : null}
      </div>
      <button type="button" className="glass-btn px-3 py-1 text-[12px]" onClick={() => openExternal(update.download_url)}>
        Update
      </button>
      <button
        type="button"
        aria-label="Dismiss update"
        className="cursor-pointer text-text-3 hover:text-white"
        onClick={dismiss}
      >
        <X size={14} />
      </button>
    </div>
  );
}
