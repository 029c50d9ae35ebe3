// A Modrinth search for one kind of resource: the search box, a note while the
// search runs, the hits with their add or remove buttons, and a note when a
// finished search found nothing.
import type { Ref } from "react";
import { useI18n } from "../../lib/i18n";
import type { ModrinthProject } from "../../lib/modrinth";
import type { ResourceType } from "../../lib/types";
import { SearchBox } from "../ui/SearchBox";
import { SearchHitRow } from "./SearchHitRow";
import type { ModrinthSearch } from "./useModrinthSearch";

export interface ModrinthSearchFieldProps {
  search: Pick<ModrinthSearch, "query" | "results" | "searching" | "type">;
  tab: ResourceType;
  /** The kind searched for, as the placeholder names it. */
  typeLabel: string;
  inputRef?: Ref<HTMLInputElement>;
  iconSize: number;
  /** The scrolling list's classes (its height differs between places). */
  listClassName: string;
  /** The classes of the "searching" and "no results" notes. */
  noteClassName: string;
  isAdded(slug: string): boolean;
  disabled?: boolean;
  onAdd(hit: ModrinthProject): void;
  onRemove(slug: string): void;
}

export function ModrinthSearchField({
  search,
  tab,
  typeLabel,
  inputRef,
  iconSize,
  listClassName,
  noteClassName,
  isAdded,
  disabled,
  onAdd,
  onRemove,
}: ModrinthSearchFieldProps) {
  const { t } = useI18n();
  return (
    <>
      <SearchBox
        ref={inputRef}
        placeholder={`${t("common.search")} ${typeLabel}...`}
        value={search.query}
        onChange={(e) => search.type(e.target.value, tab)}
      />
      {search.searching && (
        <div className={noteClassName}>
          {t("common.searching")}
        </div>
      )}
      <div className={listClassName}>
        {search.results.map((hit) => (
          <SearchHitRow
            key={hit.slug}
            hit={hit}
            iconSize={iconSize}
            added={isAdded(hit.slug)}
            disabled={disabled}
            onAdd={() => onAdd(hit)}
            onRemove={() => onRemove(hit.slug)}
          />
        ))}
      </div>
      {!search.searching && search.query !== "" && search.results.length === 0 && (
        <div className={noteClassName}>
          {t("common.noResults")}
        </div>
      )}
    </>
  );
}
