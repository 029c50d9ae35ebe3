// The fields that decide what game a profile runs: game version, mod loader,
// Fabric loader version and memory. The editor and the instance view's
// settings tab share them and their rules: a new version or loader clears the
// loader version, and Fabric fetches its loader list for the version shown.
import type { Profile } from "../../lib/types";
import { Field } from "../ui/Field";
import { useI18n } from "../../lib/i18n";
import { useProfileStore } from "../../stores/useProfileStore";
import { LOADERS } from "./editorOptions";
import { loaderLabel } from "../../lib/profileDisplay";

export interface GameFieldsProps {
  value: Profile;
  onChange(next: Profile): void;
}

export function GameFields({ value, onChange }: GameFieldsProps) {
  const { t } = useI18n();
  const versions = useProfileStore((s) => s.versions);
  const fabricVersions = useProfileStore((s) => s.fabricVersions);
  const fetchFabricVersions = useProfileStore((s) => s.fetchFabricVersions);
  const releases = versions.filter((v) => v.type === "release");

  const setVersion = (mc_version: string) => {
    onChange({ ...value, mc_version, loader_version: null });
    if (value.loader_type === "fabric") void fetchFabricVersions(mc_version);
  };

  const setLoader = (loader_type: Profile["loader_type"]) => {
    onChange({ ...value, loader_type, loader_version: null });
    if (loader_type === "fabric") void fetchFabricVersions(value.mc_version);
  };

  return (
    <>
      <Field label={t("instances.version")} htmlFor="game-version">
        <select
          id="game-version"
          className="glass-select"
          value={value.mc_version}
          onChange={(e) => setVersion(e.target.value)}
        >
          {releases.map((v) => (
            <option key={v.id} value={v.id}>
              {v.id}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t("instances.loader")}>
        <div className="flex flex-wrap gap-2">
          {LOADERS.map((loader) => (
            <button
              key={loader}
              type="button"
              data-loader={loader}
              className={`glass-btn px-3 py-1.5 text-xs ${value.loader_type === loader ? "glass-btn-primary" : ""}`}
              onClick={() => setLoader(loader)}
            >
              {loaderLabel(loader)}
            </button>
          ))}
        </div>
      </Field>
      {value.loader_type === "fabric" && fabricVersions.length > 0 && (
        <Field label={t("instances.fabricVersion")} htmlFor="fabric-version">
          <select
            id="fabric-version"
            className="glass-select"
            value={value.loader_version ?? ""}
            onChange={(e) => onChange({ ...value, loader_version: e.target.value === "" ? null : e.target.value })}
          >
            <option value="">{t("instances.latestStable")}</option>
            {fabricVersions.map(({ loader }) => (
              <option key={loader.version} value={loader.version}>
                {loader.stable ? `${loader.version} (stable)` : `${loader.version} `}
              </option>
            ))}
          </select>
        </Field>
      )}
      <Field label={<>{t("instances.memory")}: {value.memory_mb}MB</>} htmlFor="memory">
        <input
          id="memory"
          type="range"
          min={1024}
          max={16384}
          step={512}
          value={value.memory_mb}
          className="w-full"
          onChange={(e) => onChange({ ...value, memory_mb: Number.parseInt(e.target.value, 10) })}
        />
        <div className="flex justify-between text-xs text-text-3">
          <span>1GB</span>
          <span>16GB</span>
        </div>
      </Field>
    </>
  );
}
