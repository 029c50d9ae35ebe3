// The dialog that creates or edits a profile, with the picks it adds.
import { useState } from "react";
import { Modal } from "../ui/Modal";
import { errorText } from "../../lib/api";
import { useI18n } from "../../lib/i18n";
import type { Profile } from "../../lib/types";
import { useProfileStore } from "../../stores/useProfileStore";
import { GameFields } from "./GameFields";
import { IconPicker } from "./IconPicker";
import { ResourceSearch, type ResourceEntry } from "./ResourceSearch";
import { addPicks } from "./addPicks";

export interface ProfileEditorProps {
  initial: Profile;
  onClose(): void;
}

export function ProfileEditor({ initial, onClose }: ProfileEditorProps) {
  const { t } = useI18n();
  const createProfile = useProfileStore((s) => s.createProfile);
  const updateProfile = useProfileStore((s) => s.updateProfile);
  const loadProfiles = useProfileStore((s) => s.loadProfiles);
  const [editing, setEditing] = useState<Profile>(initial);
  const [picks, setPicks] = useState<ResourceEntry[]>([]);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const isEdit = editing.id !== "";

  const saveProfile = async () => {
    setSaving(true);
    setError(null);
    let saved: Profile;
    try {
      if (isEdit) {
        await updateProfile(editing);
        saved = editing;
      } else {
        saved = await createProfile(editing);
      }
    } catch (e) {
      setError(errorText(e));
      setSaving(false);
      loadProfiles().catch((reload: unknown) => console.warn("[Profiles] Reload failed:", reload));
      return;
    }
    await addPicks(saved, picks);
    setSaving(false);
    onClose();
  };

  return (
    <Modal onClose={onClose}>
      <h2 className="mb-5 text-lg font-semibold">{isEdit ? t("instances.edit") : t("instances.new")}</h2>
      <div className="flex flex-col gap-5" data-testid="profile-editor">
        <input
          className="glass-input"
          aria-label={t("instances.name")}
          placeholder={t("instances.namePlaceholder")}
          value={editing.name}
          onChange={(e) => setEditing({ ...editing, name: e.target.value })}
        />
        <IconPicker icon={editing.icon} onChange={(icon) => setEditing((p) => ({ ...p, icon }))} />
        <GameFields value={editing} onChange={setEditing} />
        <ResourceSearch
          mcVersion={editing.mc_version}
          loaderType={editing.loader_type}
          resources={picks}
          onResourcesChange={setPicks}
        />
        {error && (
          <div role="alert" className="text-sm text-danger">
            {error}
          </div>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" className="glass-btn" onClick={onClose}>
            {t("instances.cancel")}
          </button>
          <button
            type="button"
            className="glass-btn glass-btn-primary"
            data-testid="editor-save"
            disabled={saving}
            onClick={() => void saveProfile()}
          >
            {isEdit ? t("instances.save") : t("instances.create")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
