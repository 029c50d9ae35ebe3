// Settings: language, the window's look, Java, the launcher's settings record
// and the standard packages. Each change of the record saves at once.
import { Gauge, Globe, Settings2, Zap } from "lucide-react";
import { useEffect, useState } from "react";
import { FailureBox } from "../components/ui/FailureBox";
import { AppearanceSection, EffectsSection, GlowSection } from "../components/settings/AppearanceSections";
import { CheckField } from "../components/settings/CheckField";
import { JavaSection } from "../components/settings/JavaSection";
import { RangeField } from "../components/settings/RangeField";
import { Section } from "../components/settings/Section";
import { StandardsList } from "../components/settings/StandardsList";
import { languages } from "../components/settings/appearance";
import { errorText } from "../lib/api";
import { useI18n } from "../lib/i18n";
import type { Settings } from "../lib/types";
import { useSettingsStore } from "../stores/useSettingsStore";

export const MEMORY_RANGE = { min: 1024, max: 16384, step: 512 } as const;
export const THREADS_RANGE = { min: 1, max: 32, step: 1 } as const;

/** The standard-package lists, one per kind of resource, in the order shown. */
const STANDARD_LISTS = [
  ["mod", "settings.standardMods"],
  ["resourcepack", "settings.standardTexturePacks"],
  ["shader", "settings.standardShaders"],
] as const;

/** The on/off settings of the Behavior section: record key, label and test id, in the order shown. */
const BEHAVIOR_SWITCHES = [
  ["close_on_launch", "Close launcher on game start", "close-on-launch"],
  ["show_console", "Show game console", "show-console"],
] as const;

export function SettingsPage() {
  const { t, locale, setLocale } = useI18n();
  const settings = useSettingsStore((s) => s.settings);
  const loaded = useSettingsStore((s) => s.loaded);
  const detectedJava = useSettingsStore((s) => s.detectedJava);
  const detecting = useSettingsStore((s) => s.isLoading);
  const { loadSettings, updateSettings, detectJava } = useSettingsStore.getState();

  // Values changed here whose save has not returned yet: shown meanwhile, so a
  // dragged range control does not jump back between its steps.
  const [pending, setPending] = useState<Partial<Settings>>({});
  const [saveError, setSaveError] = useState<string | null>(null);
  const shown: Settings = { ...settings, ...pending };

  useEffect(() => {
    loadSettings().catch((error: unknown) => console.warn("[Settings] Loading failed:", error));
    void detectJava();
  }, [loadSettings, detectJava]);

  const update = <K extends keyof Settings>(key: K, value: Settings[K]) => {
    setPending((p) => ({ ...p, [key]: value }));
    const settle = () =>
      setPending((p) => {
        if (p[key] !== value) return p;
        const rest = { ...p };
        delete rest[key];
        return rest;
      });
    updateSettings({ ...useSettingsStore.getState().settings, [key]: value }).then(
      () => {
        settle();
        setSaveError(null);
      },
      (error: unknown) => {
        // The store keeps the record the back end last accepted; the control shows it again.
        settle();
        setSaveError(errorText(error));
      },
    );
  };

  const locked = !loaded;

  return (
    <div className="fade-in h-full overflow-y-auto p-6">
      <div className="mx-auto flex w-full max-w-[600px] flex-col gap-4">
        <h1 className="flex items-center gap-2 text-[20px] font-semibold">
          <Settings2 size={22} />
          {t("settings.title")}
        </h1>

        {saveError !== null && (
          <FailureBox
            title="Settings could not be saved"
            text={saveError}
            testId="settings-save-error"
            onDismiss={() => setSaveError(null)}
          />
        )}

        <Section icon={Globe} title={t("settings.language")}>
          <div className="flex gap-2">
            {languages.map((language) => (
              <button
                key={language.code}
                type="button"
                className={language.code === locale ? "glass-btn glass-btn-primary" : "glass-btn"}
                data-testid={`language-${language.code}`}
                onClick={() => setLocale(language.code)}
              >
                {language.flag} {language.label}
              </button>
            ))}
          </div>
        </Section>

        <AppearanceSection />
        <EffectsSection />
        <GlowSection />
        <JavaSection detected={detectedJava} detecting={detecting} onDetect={() => void detectJava()} />

        <Section icon={Gauge} title="Performance">
          <RangeField
            label={`Default Memory: ${shown.default_memory_mb}MB`}
            value={shown.default_memory_mb}
            {...MEMORY_RANGE}
            disabled={locked}
            testId="default-memory"
            onChange={(value) => update("default_memory_mb", value)}
          />
          <RangeField
            label={`Download Threads: ${shown.download_threads}`}
            value={shown.download_threads}
            {...THREADS_RANGE}
            disabled={locked}
            testId="download-threads"
            onChange={(value) => update("download_threads", value)}
          />
        </Section>

        <Section title="Behavior">
          {BEHAVIOR_SWITCHES.map(([key, label, testId]) => (
            <CheckField
              key={key}
              label={label}
              checked={shown[key]}
              disabled={locked}
              testId={testId}
              onChange={(value) => update(key, value)}
            />
          ))}
        </Section>

        <Section icon={Zap} title={t("settings.standards")} testId="settings-standards">
          <p className="text-[13px] text-text-2">
            {t("settings.standardsDesc")}
          </p>
          {STANDARD_LISTS.map(([type, labelKey]) => (
            <StandardsList
              key={type}
              label={t(labelKey)}
              type={type}
              packages={shown.standard_packages}
              disabled={locked}
              onChange={(packages) => update("standard_packages", packages)}
            />
          ))}
        </Section>
      </div>
    </div>
  );
}
