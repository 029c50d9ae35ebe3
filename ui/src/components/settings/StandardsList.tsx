// One list of standard packages (mods, texture packs or shaders) with a
// Modrinth search of its own.
import { Download, Package, Plus, X } from "lucide-react";
import { SearchBox } from "../ui/SearchBox";
import { TwoLineLabel } from "../ui/TwoLineLabel";
import type { ResourceType, StandardPackage } from "../../lib/types";
import { useModrinthSearch } from "../profiles/useModrinthSearch";
import { addHit, entriesOf, formatDL, isAdded, removeEntry, searchFacetsFor } from "./standards";

export const STANDARDS_SEARCH_LIMIT = 12;

export interface StandardsListProps {
  label: string;
  type: ResourceType;
  /** The record's whole list, all three types. */
  packages: StandardPackage[];
  onChange: (packages: StandardPackage[]) => void;
  disabled?: boolean;
}

function PackageIcon({ url, size }: { url: string | null | undefined; size: number }) {
  if (url) return <img src={url} alt="" width={size} height={size} className="shrink-0 rounded-md" />;
  return (
    <span
      className="flex shrink-0 items-center justify-center rounded-md bg-white-6"
      style={{ width: size, height: size }}
    >
      <Package size={Math.round(size * 0.55)} />
    </span>
  );
}

export function StandardsList({ label, type, packages, onChange, disabled = false }: StandardsListProps) {
  const search = useModrinthSearch(STANDARDS_SEARCH_LIMIT, searchFacetsFor);
  const entries = entriesOf(packages, type);

  return (
    <div className="flex flex-col gap-2" data-testid={`standards-${type}`}>
      <div className="text-[13px] font-medium" data-testid="standards-heading">
        {label} ({entries.length})
      </div>
      <div className="flex flex-wrap gap-2">
        {entries.map((entry, index) => (
          <span
            key={`${entry.slug ?? ""}:${entry.title}:${index}`}
            className="flex items-center gap-1.5 rounded-lg bg-white-5 px-2 py-1 text-[12px]"
            data-testid="standards-chip"
          >
            <PackageIcon url={entry.icon_url} size={16} />
            <span className="truncate" style={{ maxWidth: 120 }}>
              {entry.title}
            </span>
            <button
              type="button"
              aria-label={`Remove ${entry.title}`}
              disabled={disabled}
              onClick={() => onChange(removeEntry(packages, type, entry.slug, entry.title))}
            >
              <X size={12} />
            </button>
          </span>
        ))}
      </div>
      <SearchBox
        iconSize={14}
        className="glass-input"
        style={{ paddingLeft: 34 }}
        placeholder={`Search ${label.toLowerCase()} on Modrinth...`}
        value={search.query}
        onChange={(event) => search.type(event.target.value, type)}
      />
      {search.searching && (
        <div className="text-[12px] text-text-3">
          Searching...
        </div>
      )}
      <div className="flex flex-col gap-1 overflow-y-auto" style={{ maxHeight: 220 }}>
        {search.results.map((hit) => {
          const added = isAdded(packages, type, hit.slug);
          return (
            <div key={hit.slug} className="flex items-center gap-3 rounded-lg p-2" data-testid="standards-hit">
              <PackageIcon url={hit.icon_url} size={32} />
              <TwoLineLabel
                title={hit.title}
                subtitle={hit.description}
                titleClassName="truncate text-[13px] font-medium"
                subtitleClassName="truncate text-[12px] text-text-3"
              />
              <span className="flex items-center gap-1 text-[12px] text-text-3">
                <Download size={12} />
                {formatDL(hit.downloads)}
              </span>
              <button
                type="button"
                className="glass-btn"
                aria-label={added ? `Remove ${hit.title}` : `Add ${hit.title}`}
                data-added={added ? "true" : "false"}
                disabled={disabled}
                onClick={() =>
                  onChange(added ? removeEntry(packages, type, hit.slug, hit.title) : addHit(packages, type, hit))
                }
              >
                {added ? <X size={14} /> : <Plus size={14} />}
              </button>
            </div>
          );
        })}
        {!search.searching && search.query !== "" && search.results.length === 0 && (
          <div className="text-[12px] text-text-3">
            No results found
          </div>
        )}
      </div>
    </div>
  );
}
