// The instance view's settings tab: a working copy of the profile, saved whole.
import { useState } from "react";
import { errorText } from "../../lib/api";
import { Field } from "../ui/Field";
import { useI18n } from "../../lib/i18n";
import { useFlash } from "../../lib/useFlash";
import type { Profile } from "../../lib/types";
import { useProfileStore } from "../../stores/useProfileStore";
import { GameFields } from "./GameFields";
import { IconPicker } from "./IconPicker";

export const SAVED_MARK_MS = 2000;

export interface InstanceSettingsProps {
  profile: Profile;
  onSaved(profile: Profile): void;
}

export function InstanceSettings({ profile, onSaved }: InstanceSettingsProps) {
  const { t } = useI18n();
  const updateProfile = useProfileStore((s) => s.updateProfile);
  const loadProfiles = useProfileStore((s) => s.loadProfiles);
  const [edit, setEdit] = useState<Profile>(() => ({ ...profile }));
  const [saving, setSaving] = useState(false);
  const [saved, flashSaved] = useFlash(SAVED_MARK_MS);
  const [error, setError] = useState<string | null>(null);

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await updateProfile(edit);
      onSaved(edit);
      flashSaved();
    } catch (e) {
      setError(errorText(e));
      loadProfiles().catch((reload: unknown) => console.warn("[Profiles] Reload failed:", reload));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="glass flex flex-col gap-5 p-5" data-testid="instance-settings">
      <Field label={t("instances.instanceName")} htmlFor="instance-name">
        <input
          id="instance-name"
          className="glass-input"
          value={edit.name}
          onChange={(e) => setEdit({ ...edit, name: e.target.value })}
        />
      </Field>
      <IconPicker icon={edit.icon} onChange={(icon) => setEdit((p) => ({ ...p, icon }))} />
      <GameFields value={edit} onChange={setEdit} />
      <Field label={t("instances.javaVersion")} htmlFor="java-path">
        <input
          id="java-path"
          className="glass-input"
          placeholder={t("instances.autoDetectJava")}
          value={edit.java_path ?? ""}
          onChange={(e) => setEdit({ ...edit, java_path: e.target.value === "" ? null : e.target.value })}
        />
      </Field>
      {error && (
        <div role="alert" className="text-sm text-danger">
          {error}
        </div>
      )}
      <button type="button" className="glass-btn glass-btn-primary w-full" disabled={saving} onClick={() => void save()}>
        {saved ? t("instances.settingsSaved") : t("instances.saveSettings")}
      </button>
    </div>
  );
}
