// The editor's Modrinth search: the user picks mods, texture packs and shaders
// that are added to the instance when it is saved.
import { useState } from "react";
import { Package, X } from "lucide-react";
import { useI18n } from "../../lib/i18n";
import type { LoaderType, ResourceType } from "../../lib/types";
import { searchFacets } from "../../lib/modrinth";
import { tabKeys, tabOf } from "./editorOptions";
import { useModrinthSearch } from "./useModrinthSearch";
import { ModrinthSearchField } from "./ModrinthSearchField";

export const EDITOR_SEARCH_LIMIT = 15;

/** One pick of the editor. */
export interface ResourceEntry {
  slug: string;
  title: string;
  icon_url: string | null;
  type: ResourceType;
}

export interface ResourceSearchProps {
  mcVersion: string;
  loaderType: LoaderType;
  resources: ResourceEntry[];
  onResourcesChange(resources: ResourceEntry[]): void;
}

export function ResourceSearch({ mcVersion, loaderType, resources, onResourcesChange }: ResourceSearchProps) {
  const { t } = useI18n();
  const [tab, setTab] = useState<ResourceType>("mod");
  const search = useModrinthSearch(EDITOR_SEARCH_LIMIT, (type) => searchFacets(mcVersion, type, loaderType));
  const label = t(tabOf(tab).labelKey);

  const remove = (slug: string) => onResourcesChange(resources.filter((r) => r.slug !== slug));
  const add = (entry: ResourceEntry) => {
    if (resources.some((r) => r.slug === entry.slug)) return;
    onResourcesChange([...resources, entry]);
  };

  return (
    <div data-testid="resource-search">
      <label className="mb-2 block text-xs text-text-2">
        Resources (Modrinth)
      </label>
      <div className="mb-2 flex gap-2">
        {tabKeys.map((row) => {
          const n = resources.filter((r) => r.type === row.type).length;
          return (
            <button
              key={row.type}
              type="button"
              data-tab={row.type}
              className={`glass-btn px-3 py-1.5 text-xs ${tab === row.type ? "glass-btn-primary" : ""}`}
              onClick={() => {
                setTab(row.type);
                search.reset();
              }}
            >
              {t(row.labelKey)}
              {n > 0 && ` (${n})`}
            </button>
          );
        })}
      </div>
      <div className="mb-2 flex flex-wrap gap-1.5">
        {resources
          .filter((r) => r.type === tab)
          .map((r) => (
            <span key={r.slug} className="flex items-center gap-1 rounded-md px-2 py-0.5 text-xs" style={{ background: "#ffffff14" }} data-testid="pick">
              {r.icon_url ? <img src={r.icon_url} alt="" className="h-4 w-4 rounded" /> : <Package size={12} />}
              <span className="max-w-[120px] truncate">{r.title}</span>
              <button type="button" aria-label="Remove" onClick={() => remove(r.slug)}>
                <X size={12} />
              </button>
            </span>
          ))}
      </div>
      <ModrinthSearchField
        search={search}
        tab={tab}
        typeLabel={label}
        iconSize={32}
        listClassName="mt-2 flex max-h-[200px] flex-col overflow-y-auto"
        noteClassName="mt-2 text-xs text-text-3"
        isAdded={(slug) => resources.some((r) => r.slug === slug)}
        onAdd={(hit) => add({ slug: hit.slug, title: hit.title, icon_url: hit.icon_url, type: tab })}
        onRemove={remove}
      />
    </div>
  );
}
