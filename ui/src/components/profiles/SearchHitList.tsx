// The answer part of a Modrinth search: a note while it runs, the hits with
// their add or remove buttons, and a note when a finished search found nothing.
import { useI18n } from "../../lib/i18n";
import type { ModrinthProject } from "../../lib/modrinth";
import { SearchHitRow } from "./SearchHitRow";
import type { ModrinthSearch } from "./useModrinthSearch";

export interface SearchHitListProps {
  search: Pick<ModrinthSearch, "query" | "results" | "searching">;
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

export function SearchHitList({
  search,
  iconSize,
  listClassName,
  noteClassName,
  isAdded,
  disabled,
  onAdd,
  onRemove,
}: SearchHitListProps) {
  const { t } = useI18n();
  return (
    <>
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
