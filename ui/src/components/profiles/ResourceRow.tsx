// One entry of an instance's resource list.
import { Info, Package, ToggleLeft, ToggleRight, Trash2 } from "lucide-react";
import type { InstanceResource } from "../../lib/types";
import { useI18n } from "../../lib/i18n";
import { stopThen } from "./stopThen";

export interface ResourceRowProps {
  resource: InstanceResource;
  disabled: boolean;
  onOpen(): void;
  onToggle(): void;
  onRemove(): void;
}

export function ResourceRow({ resource, disabled, onOpen, onToggle, onRemove }: ResourceRowProps) {
  const { t } = useI18n();
  return (
    <div
      className="glass flex cursor-pointer items-center gap-3 p-3"
      style={{ opacity: resource.enabled ? 1 : 0.5 }}
      data-testid="resource-row"
      data-slug={resource.slug}
      onClick={onOpen}
    >
      {resource.icon_url ? (
        <img src={resource.icon_url} alt="" className="h-10 w-10 shrink-0 rounded-lg" />
      ) : (
        <Package size={24} className="shrink-0" />
      )}
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm">{resource.title}</div>
        <div className="text-xs text-text-2">
          {resource.enabled ? t("instances.enabled") : t("instances.disabled")}
          {resource.version_id && (
            <span className="ml-2" style={{ opacity: 0.5 }}>
              {resource.version_id.slice(0, 8)}
            </span>
          )}
        </div>
      </div>
      <button type="button" className="glass-btn p-1.5" title="Info" onClick={stopThen(onOpen)}>
        <Info size={14} />
      </button>
      <button
        type="button"
        className="glass-btn p-1.5"
        title={resource.enabled ? "Disable" : "Enable"}
        disabled={disabled}
        onClick={stopThen(onToggle)}
      >
        {resource.enabled ? <ToggleRight size={14} /> : <ToggleLeft size={14} />}
      </button>
      <button
        type="button"
        className="glass-btn glass-btn-danger p-1.5"
        title="Remove"
        disabled={disabled}
        onClick={stopThen(onRemove)}
      >
        <Trash2 size={14} />
      </button>
    </div>
  );
}
