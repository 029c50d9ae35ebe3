// One instance: its mods, texture packs and shaders (searched on Modrinth and
// written to the instance's resources.json on every change), the standard
// packages run, and a settings tab for the profile itself.
import { useEffect, useRef, useState } from "react";
import { ChevronLeft, Clock, Gamepad2, HardDrive, Plus, Settings as Gear, Zap } from "lucide-react";
import { useI18n } from "../../lib/i18n";
import { useFlash } from "../../lib/useFlash";
import type { InstanceResource, Profile, ResourceType } from "../../lib/types";
import { useProfileStore } from "../../stores/useProfileStore";
import { resolveVersionFields, searchFacets, type ModrinthProject } from "../../lib/modrinth";
import { tabKeys, tabOf } from "./editorOptions";
import { formatPlaytime, getProfileEmoji, isImageIcon, loaderLabel } from "../../lib/profileDisplay";
import { mergeNewEntries } from "./resourceSaveQueue";
import { useModrinthSearch } from "./useModrinthSearch";
import { useResourceList } from "./useResourceList";
import { collectStandards } from "./standards";
import { ResourceEntries } from "./ResourceEntries";
import { ModrinthSearchField } from "./ModrinthSearchField";
import { ModInfoDialog } from "./ModInfoDialog";
import { InstanceSettings } from "./InstanceSettings";
import { FailureBox } from "../ui/FailureBox";

export const STANDARDS_DONE_MS = 2000;
export const VIEW_SEARCH_LIMIT = 20;

export interface InstanceDetailProps {
  profile: Profile;
  onBack(): void;
}

type ViewTab = ResourceType | "settings";

export function InstanceDetail({ profile: initial, onBack }: InstanceDetailProps) {
  const { t } = useI18n();
  const fetchVersions = useProfileStore((s) => s.fetchVersions);
  const fetchFabricVersions = useProfileStore((s) => s.fetchFabricVersions);
  const [profile, setProfile] = useState(initial);
  const [activeTab, setActiveTab] = useState<ViewTab>("mod");
  const [showSearch, setShowSearch] = useState(false);
  const [selectedSlug, setSelectedSlug] = useState<string | null>(null);
  const [standardsInstalling, setStandardsInstalling] = useState(false);
  const [standardsProgress, setStandardsProgress] = useState({ current: 0, total: 0 });
  const [standardsDone, flashStandardsDone, hideStandardsDone] = useFlash(STANDARDS_DONE_MS);
  const searchInput = useRef<HTMLInputElement>(null);
  const list = useResourceList(profile.id);
  const editable = list.state === "ready";
  const search = useModrinthSearch(VIEW_SEARCH_LIMIT, (tab) => searchFacets(profile.mc_version, tab, profile.loader_type));

  useEffect(() => setProfile(initial), [initial]);

  useEffect(() => {
    void fetchVersions();
    if (profile.loader_type === "fabric") void fetchFabricVersions(profile.mc_version);
    // Opening the view (or another profile) is what loads; edits in the settings tab fetch on their own.
  }, [profile.id]);

  useEffect(() => {
    if (showSearch) searchInput.current?.focus();
  }, [showSearch]);

  const switchTab = (tab: ViewTab) => {
    setActiveTab(tab);
    search.reset();
    setShowSearch(false);
    setSelectedSlug(null);
  };

  const addResource = async (hit: ModrinthProject, type: ResourceType) => {
    if (list.current().some((r) => r.slug === hit.slug)) return;
    const fields = await resolveVersionFields(hit.slug, profile.mc_version, profile.loader_type, type);
    const entry: InstanceResource = {
      slug: hit.slug,
      title: hit.title,
      icon_url: hit.icon_url,
      resource_type: type,
      enabled: true,
      ...fields,
    };
    list.change((current) => mergeNewEntries(current, [entry]));
  };

  const removeResource = (slug: string) => list.change((current) => current.filter((r) => r.slug !== slug));
  const toggleResource = (slug: string) =>
    list.change((current) => current.map((r) => (r.slug === slug ? { ...r, enabled: !r.enabled } : r)));

  const installStandards = async (type: ResourceType) => {
    setStandardsInstalling(true);
    hideStandardsDone();
    try {
      const added = await collectStandards({
        type,
        mcVersion: profile.mc_version,
        loaderType: profile.loader_type,
        startList: list.current(),
        onProgress: (current, total) => setStandardsProgress({ current, total }),
      });
      if (added === null) return;
      list.change((current) => mergeNewEntries(current, added));
      flashStandardsDone();
    } catch (error) {
      console.warn("[Standards] Run failed:", error);
    } finally {
      setStandardsInstalling(false);
    }
  };

  const countOf = (type: ResourceType) => list.installed.filter((r) => r.resource_type === type).length;
  const tabLabel = (type: ResourceType) => t(tabOf(type).labelKey);
  const selected = list.installed.find((r) => r.slug === selectedSlug) ?? null;
  const standardsText = standardsInstalling
    ? t("instances.installingStandards", { current: standardsProgress.current, total: standardsProgress.total })
    : standardsDone
      ? t("instances.standardsInstalled")
      : t("instances.installStandards");

  return (
    <div className="fade-in flex flex-col gap-4">
      <button type="button" className="flex items-center gap-1 self-start text-sm text-text-2" onClick={onBack}>
        <ChevronLeft size={16} /> {t("instances.backToInstances")}
      </button>

      <div className="glass flex items-center gap-4 p-5" data-testid="instance-card">
        <div className="flex h-14 w-14 shrink-0 items-center justify-center rounded-xl bg-white-5">
          {isImageIcon(profile.icon) ? (
            <img src={profile.icon} alt="" className="h-full w-full rounded-xl object-cover" />
          ) : (
            <span style={{ fontSize: 30 }}>{getProfileEmoji(profile.icon)}</span>
          )}
        </div>
        <div className="min-w-0 flex-1">
          <div className="truncate text-lg font-semibold" data-testid="instance-name">
            {profile.name}
          </div>
          <div className="text-xs text-text-2" data-testid="instance-version">
            {profile.mc_version}
            {profile.loader_type !== "vanilla" && ` \u2022 ${loaderLabel(profile.loader_type)}`}
            {profile.loader_type !== "vanilla" && profile.loader_version && ` ${profile.loader_version}`}
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-3 text-xs text-text-2">
          <span className="flex items-center gap-1">
            <HardDrive size={12} /> {profile.memory_mb}MB
          </span>
          {profile.total_playtime > 0 && (
            <span className="flex items-center gap-1">
              <Clock size={12} /> {formatPlaytime(profile.total_playtime)}
            </span>
          )}
          {profile.last_played && (
            <span className="flex items-center gap-1">
              <Gamepad2 size={12} /> {new Date(profile.last_played).toLocaleDateString()}
            </span>
          )}
        </div>
      </div>

      {/* The tabs and the tab's actions are two rows: together they outgrow the narrowest
          window (and, in German, the default one). */}
      <div className="flex flex-wrap items-center gap-2">
        {tabKeys.map((tab) => (
          <button
            key={tab.type}
            type="button"
            data-tab={tab.type}
            className={`glass-btn px-4 py-2 text-sm whitespace-nowrap ${activeTab === tab.type ? "glass-btn-primary" : ""}`}
            onClick={() => switchTab(tab.type)}
          >
            {t(tab.labelKey)}
            {countOf(tab.type) > 0 && ` (${countOf(tab.type)})`}
          </button>
        ))}
        <button
          type="button"
          data-tab="settings"
          className={`glass-btn px-4 py-2 text-sm whitespace-nowrap ${activeTab === "settings" ? "glass-btn-primary" : ""}`}
          onClick={() => switchTab("settings")}
        >
          <Gear size={14} /> {t("instances.settings")}
        </button>
      </div>
      {activeTab !== "settings" && (
        <div className="flex flex-wrap items-center justify-end gap-2">
          <button
            type="button"
            data-testid="install-standards"
            className="glass-btn px-3 py-2 text-xs whitespace-nowrap"
            disabled={standardsInstalling || !editable}
            onClick={() => void installStandards(activeTab)}
          >
            <Zap size={14} /> {standardsText}
          </button>
          <button
            type="button"
            data-testid="toggle-search"
            className="glass-btn glass-btn-primary px-3 py-2 text-xs whitespace-nowrap"
            onClick={() => setShowSearch((open) => !open)}
          >
            <Plus size={14} /> {t("instances.add", { type: tabLabel(activeTab) })}
          </button>
        </div>
      )}

      {list.saveError !== null && (
        <FailureBox
          title="Changes could not be saved"
          text={list.saveError}
          testId="resources-save-error"
          onDismiss={list.dismissSaveError}
        />
      )}

      {activeTab === "settings" ? (
        <InstanceSettings key={profile.id} profile={profile} onSaved={setProfile} />
      ) : (
        <>
          {showSearch && (
            <div className="glass flex flex-col gap-2 p-4" data-testid="search-panel">
              <ModrinthSearchField
                search={search}
                tab={activeTab}
                typeLabel={tabLabel(activeTab)}
                inputRef={searchInput}
                iconSize={36}
                listClassName="flex max-h-[280px] flex-col overflow-y-auto"
                noteClassName="text-xs text-text-3"
                isAdded={(slug) => list.installed.some((r) => r.slug === slug)}
                disabled={!editable}
                onAdd={(hit) => void addResource(hit, activeTab)}
                onRemove={removeResource}
              />
            </div>
          )}
          <ResourceEntries
            entries={list.installed.filter((r) => r.resource_type === activeTab)}
            typeLabel={tabLabel(activeTab)}
            editable={editable}
            onOpen={setSelectedSlug}
            onToggle={toggleResource}
            onRemove={removeResource}
          />
        </>
      )}

      {selected && (
        <ModInfoDialog
          resource={selected}
          profile={profile}
          disabled={!editable}
          onClose={() => setSelectedSlug(null)}
          onToggle={() => toggleResource(selected.slug)}
          onRemove={() => removeResource(selected.slug)}
        />
      )}
    </div>
  );
}
