// The entries of one resource type, or the empty card that says how to add some.
import { Package } from "lucide-react";
import { useI18n } from "../../lib/i18n";
import type { InstanceResource } from "../../lib/types";
import { ResourceRow } from "./ResourceRow";

export interface ResourceEntriesProps {
  entries: InstanceResource[];
  typeLabel: string;
  editable: boolean;
  onOpen(slug: string): void;
  onToggle(slug: string): void;
  onRemove(slug: string): void;
}

export function ResourceEntries({ entries, typeLabel, editable, onOpen, onToggle, onRemove }: ResourceEntriesProps) {
  const { t } = useI18n();
  if (entries.length === 0) {
    return (
      <div className="glass flex flex-col items-center gap-2 p-8 text-center" data-testid="no-resources">
        <Package className="text-text-3" size={28} />
        <div className="text-sm">{t("instances.noMods", { type: typeLabel })}</div>
        <div className="text-xs text-text-3">
          {t("instances.addHint", { type: typeLabel })}
        </div>
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-2">
      {entries.map((r) => (
        <ResourceRow
          key={r.slug}
          resource={r}
          disabled={!editable}
          onOpen={() => onOpen(r.slug)}
          onToggle={() => onToggle(r.slug)}
          onRemove={() => onRemove(r.slug)}
        />
      ))}
    </div>
  );
}
