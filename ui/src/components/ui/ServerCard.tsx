import { Check, Copy, Star } from "lucide-react";
import { copyText } from "../../lib/copyText";
import { useFlash } from "../../lib/useFlash";
import type { ServerInfo } from "../../lib/servers";

export const COPIED_MARK_MS = 2000;

export interface ServerCardProps {
  server: ServerInfo;
  featured?: boolean;
}

/** One server with a button that copies its address. */
export function ServerCard({ server, featured = false }: ServerCardProps) {
  const [copied, flashCopied] = useFlash(COPIED_MARK_MS, { extend: false });

  const copyAddress = async () => {
    if (!(await copyText(server.address, "[Servers]"))) return;
    flashCopied();
  };

  return (
    <div
      className="glass group flex items-center gap-4 p-4"
      style={featured ? { borderColor: "rgba(255,255,255,0.12)" } : undefined}
      data-testid={`server-${server.address}`}
    >
      <div
        className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl text-[24px]"
        style={{ background: featured ? "rgba(255,255,255,0.08)" : "rgba(255,255,255,0.04)" }}
      >
        {server.icon}
      </div>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5">
          <span className="text-[14px] font-semibold">{server.name}</span>
          {featured ? <Star size={12} fill="rgba(255,255,255,0.6)" color="rgba(255,255,255,0.6)" /> : null}
        </div>
        <div className="text-[12px] text-text-3">
          {server.description}
        </div>
        <div className="font-mono text-[12px] text-text-2">
          {server.address}
        </div>
      </div>
      <button
        type="button"
        className="glass-btn hover-reveal px-3 py-1.5 text-[12px]"
        onClick={() => void copyAddress()}
      >
        {copied ? <Check size={14} /> : <Copy size={14} />}
        {copied ? "Copied" : "Copy IP"}
      </button>
    </div>
  );
}
