// One Modrinth search hit with an add or remove button. Titles and
// descriptions come from outside and are rendered as text only.
import { Package, Plus, X } from "lucide-react";
import type { ModrinthProject } from "../../lib/modrinth";
import { TwoLineLabel } from "../ui/TwoLineLabel";
import { formatDownloads } from "./editorOptions";

export interface SearchHitRowProps {
  hit: ModrinthProject;
  iconSize: number;
  added: boolean;
  disabled?: boolean;
  onAdd(): void;
  onRemove(): void;
}

export function SearchHitRow({ hit, iconSize, added, disabled, onAdd, onRemove }: SearchHitRowProps) {
  return (
    <div className="flex items-center gap-3 rounded-lg px-2 py-1.5" data-testid="search-hit" data-slug={hit.slug}>
      {hit.icon_url ? (
        <img src={hit.icon_url} alt="" className="shrink-0 rounded-md" style={{ width: iconSize, height: iconSize }} />
      ) : (
        <Package size={iconSize * 0.6} className="shrink-0" />
      )}
      <TwoLineLabel
        title={hit.title}
        subtitle={hit.description}
        titleClassName="truncate text-sm font-medium"
        subtitleClassName="truncate text-xs text-text-3"
      />
      <span className="shrink-0 text-xs text-text-3">
        {formatDownloads(hit.downloads)}
      </span>
      <button
        type="button"
        className="glass-btn shrink-0 p-1.5"
        disabled={disabled}
        aria-label={added ? "Remove" : "Add"}
        onClick={added ? onRemove : onAdd}
      >
        {added ? <X size={14} /> : <Plus size={14} />}
      </button>
    </div>
  );
}
