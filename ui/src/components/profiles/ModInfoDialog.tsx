// A resource's description, its newest fitting version and the names of its
// required dependencies, looked up from the page; with toggle and remove.
import { useEffect, useState, type ReactNode } from "react";
import { Package, X } from "lucide-react";
import { Modal } from "../ui/Modal";
import { TwoLineLabel } from "../ui/TwoLineLabel";
import { useI18n } from "../../lib/i18n";
import type { InstanceResource, Profile } from "../../lib/types";
import { fetchProject, fetchProjectVersions, lookupLoader } from "../../lib/modrinth";

export interface ModInfoDialogProps {
  resource: InstanceResource;
  profile: Profile;
  disabled: boolean;
  onClose(): void;
  onToggle(): void;
  onRemove(): void;
}

// One headed part of the dialog: a small muted heading over its content.
function InfoSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mt-5">
      <h3 className="mb-1 text-xs text-text-2">
        {title}
      </h3>
      {children}
    </section>
  );
}

async function dependencyName(projectId: string): Promise<string> {
  try {
    return (await fetchProject(projectId)).title ?? projectId;
  } catch {
    return projectId;
  }
}

export function ModInfoDialog({ resource, profile, disabled, onClose, onToggle, onRemove }: ModInfoDialogProps) {
  const { t } = useI18n();
  const [description, setDescription] = useState("");
  const [latestVersion, setLatestVersion] = useState("");
  const [dependencies, setDependencies] = useState<string[]>([]);
  const { slug, resource_type } = resource;
  const { mc_version, loader_type } = profile;

  useEffect(() => {
    let live = true;
    setDescription("");
    setLatestVersion("");
    setDependencies([]);
    (async () => {
      try {
        const project = await fetchProject(slug);
        if (!live) return;
        setDescription(project.description);
        const versions = await fetchProjectVersions(slug, mc_version, lookupLoader(loader_type, resource_type));
        if (!live || versions.length === 0) return;
        setLatestVersion(versions[0].version_number);
        const required = versions[0].dependencies.filter((d) => d.dependency_type === "required");
        const names = await Promise.all(required.map((d) => dependencyName(d.project_id)));
        if (live) setDependencies(names);
      } catch (error) {
        console.warn("[Modrinth] Info lookup ended:", error);
      }
    })();
    return () => {
      live = false;
    };
  }, [slug, resource_type, mc_version, loader_type]);

  return (
    <Modal onClose={onClose}>
      <div className="flex items-start gap-4" data-testid="mod-info">
        {resource.icon_url ? (
          <img src={resource.icon_url} alt="" className="h-14 w-14 rounded-xl" />
        ) : (
          <Package size={40} />
        )}
        <TwoLineLabel
          title={resource.title}
          subtitle={resource.slug}
          titleClassName="truncate text-lg font-semibold"
          subtitleClassName="text-xs text-text-3"
        />
        <button type="button" className="glass-btn p-1.5" aria-label="Close" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {description && (
        <InfoSection title={t("instances.modDescription")}>
          <p className="text-sm" data-testid="mod-description">
            {description}
          </p>
        </InfoSection>
      )}
      {latestVersion && (
        <InfoSection title={t("instances.modVersion")}>
          <p className="text-sm" data-testid="mod-version">
            {latestVersion}
          </p>
        </InfoSection>
      )}
      <InfoSection title={t("instances.modDependencies")}>
        {dependencies.length === 0 ? (
          <p className="text-sm text-text-3">
            {t("instances.noDependencies")}
          </p>
        ) : (
          <div className="flex flex-wrap gap-2" data-testid="mod-dependencies">
            {dependencies.map((name, i) => (
              <span key={`${i}-${name}`} className="rounded-md bg-white-8 px-2 py-0.5 text-xs">
                {name}
              </span>
            ))}
          </div>
        )}
      </InfoSection>
      <div className="mt-6 flex gap-2">
        <button
          type="button"
          className="glass-btn flex-1"
          disabled={disabled}
          onClick={() => {
            onToggle();
            onClose();
          }}
        >
          {resource.enabled ? t("instances.disabled") : t("instances.enabled")}
        </button>
        <button
          type="button"
          className="glass-btn glass-btn-danger flex-1"
          disabled={disabled}
          onClick={() => {
            onRemove();
            onClose();
          }}
        >
          {t("accounts.remove")}
        </button>
      </div>
    </Modal>
  );
}
