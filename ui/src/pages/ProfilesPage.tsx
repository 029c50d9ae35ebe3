// The instances: a grid of profile cards with the editor, modpack import and
// export, and the view of one instance in place of the grid.
import { useEffect, useState } from "react";
import { Plus, Upload, X } from "lucide-react";
import { errorText } from "../lib/api";
import { useI18n } from "../lib/i18n";
import type { Profile, VersionEntry } from "../lib/types";
import { useProfileStore } from "../stores/useProfileStore";
import { ProfileCard } from "../components/profiles/ProfileCard";
import { ProfileEditor } from "../components/profiles/ProfileEditor";
import { InstanceDetail } from "../components/profiles/InstanceDetail";
import { exportModpack, importModpack } from "../components/profiles/modpack";

export const DEFAULT_GAME_VERSION = "1.21.4";

/** The record the editor starts a new instance from. */
export function newProfile(versions: VersionEntry[]): Profile {
  return {
    id: "",
    name: "New Instance",
    icon: "sword",
    mc_version: versions.find((v) => v.type === "release")?.id ?? DEFAULT_GAME_VERSION,
    loader_type: "vanilla",
    loader_version: null,
    java_path: null,
    memory_mb: 4096,
    jvm_args: "",
    game_args: "",
    resolution_width: 854,
    resolution_height: 480,
    game_dir: "",
    last_played: null,
    total_playtime: 0,
    created: "",
  };
}

export function ProfilesPage() {
  const { t } = useI18n();
  const profiles = useProfileStore((s) => s.profiles);
  const selectedProfileId = useProfileStore((s) => s.selectedProfileId);
  const versions = useProfileStore((s) => s.versions);
  const loadProfiles = useProfileStore((s) => s.loadProfiles);
  const deleteProfile = useProfileStore((s) => s.deleteProfile);
  const selectProfile = useProfileStore((s) => s.selectProfile);
  const fetchVersions = useProfileStore((s) => s.fetchVersions);
  const fetchFabricVersions = useProfileStore((s) => s.fetchFabricVersions);
  const [editing, setEditing] = useState<Profile | null>(null);
  const [showEditor, setShowEditor] = useState(false);
  const [editorKey, setEditorKey] = useState(0);
  const [detailProfile, setDetailProfile] = useState<Profile | null>(null);
  const [error, setError] = useState<string | null>(null);

  const reload = () => loadProfiles().catch((e: unknown) => console.warn("[Profiles] Load failed:", errorText(e)));

  useEffect(() => {
    void reload();
    void fetchVersions();
    // Once per visit of the page.
  }, []);

  const openEditor = (profile: Profile) => {
    setEditing(profile);
    setEditorKey((k) => k + 1);
    setShowEditor(true);
  };

  const openEditProfile = (profile: Profile) => {
    openEditor({ ...profile });
    if (profile.loader_type === "fabric") void fetchFabricVersions(profile.mc_version);
  };

  // A failed action shows its error and the list is read again, so what is shown is what the back end holds.
  const fail = (e: unknown) => {
    setError(errorText(e));
    void reload();
  };

  // Each list action clears the last error first, so a shown error is always the latest action's.
  const attempt = async (action: () => Promise<unknown>) => {
    setError(null);
    try {
      await action();
    } catch (e) {
      fail(e);
    }
  };

  const handleImportPack = () =>
    attempt(async () => {
      if (await importModpack()) await loadProfiles();
    });
  const handleExportPack = (profile: Profile) => attempt(() => exportModpack(profile));
  const handleDelete = (id: string) => attempt(() => deleteProfile(id));

  if (detailProfile) {
    return (
      <div className="mx-auto max-w-[800px]">
        <InstanceDetail key={detailProfile.id} profile={detailProfile} onBack={() => setDetailProfile(null)} />
      </div>
    );
  }

  return (
    <div className="fade-in mx-auto max-w-[700px]">
      <div className="mb-5 flex items-center gap-2">
        <h1 className="flex-1 text-xl font-semibold">{t("instances.title")}</h1>
        <button type="button" className="glass-btn p-2.5" title="Import .mrpack" data-action="import" onClick={() => void handleImportPack()}>
          <Upload size={16} />
        </button>
        <button type="button" className="glass-btn" data-action="new" onClick={() => openEditor(newProfile(versions))}>
          <Plus size={16} /> {t("instances.new")}
        </button>
      </div>
      {error && (
        <div role="alert" data-testid="page-error" className="glass mb-4 flex items-start gap-2 p-3 text-sm text-danger">
          <span className="flex-1 break-words">{error}</span>
          <button type="button" aria-label="Dismiss" onClick={() => setError(null)}>
            <X size={14} />
          </button>
        </div>
      )}
      <div className="grid grid-cols-2 gap-4">
        {profiles.map((profile) => (
          <ProfileCard
            key={profile.id}
            profile={profile}
            selected={profile.id === selectedProfileId}
            onOpen={() => {
              selectProfile(profile.id);
              setDetailProfile(profile);
            }}
            onExport={() => void handleExportPack(profile)}
            onEdit={() => openEditProfile(profile)}
            onDelete={() => void handleDelete(profile.id)}
          />
        ))}
      </div>
      {showEditor && editing && <ProfileEditor key={editorKey} initial={editing} onClose={() => setShowEditor(false)} />}
    </div>
  );
}
