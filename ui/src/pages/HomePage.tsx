// Home: who is signed in, which instance plays, PLAY with the launch's
// progress and failure, statistics and a quick switch.
import type { ReactNode, SyntheticEvent } from "react";
import { useNavigate } from "react-router";
import { ChevronRight, Clock, Layers, LogIn, Play, User, type LucideIcon } from "lucide-react";
import { useI18n } from "../lib/i18n";
import { useAuthStore } from "../stores/useAuthStore";
import { useProfileStore } from "../stores/useProfileStore";
import { useLaunchStore } from "../stores/useLaunchStore";
import { useHeldSubscription } from "../lib/useHeldSubscription";
import { avatarBodyUrl, avatarHeadUrl } from "../lib/endpoints";
import { formatPlaytime, loaderLabel, totalPlaytime } from "../lib/profileDisplay";
import { ProfileIcon } from "../components/ui/ProfileIcon";
import { TwoLineLabel } from "../components/ui/TwoLineLabel";

const QUICK_SWITCH_MAX = 4;

// An avatar image the service cannot give leaves its place empty rather than a broken-image frame.
const hideBroken = (event: SyntheticEvent<HTMLImageElement>) => {
  event.currentTarget.style.visibility = "hidden";
};

// What stands in a card's place while there is nothing to show there: a muted icon and a hint
// that opens the page where the user can fill it.
function PromptCard({
  className,
  icon: Icon,
  iconSize,
  text,
  testId,
  onClick,
}: {
  className: string;
  icon: LucideIcon;
  iconSize: number;
  text: string;
  testId: string;
  onClick: () => void;
}) {
  return (
    <button type="button" className={className} onClick={onClick} data-testid={testId}>
      <Icon className="text-text-3" size={iconSize} />
      <span className="text-[13px] text-text-2">
        {text}
      </span>
    </button>
  );
}

// One figure in the stats card: icon, the number in bold, then what it counts.
function StatRow({ icon: Icon, value, label, testId }: { icon: LucideIcon; value: ReactNode; label: string; testId: string }) {
  return (
    <div className="flex items-center gap-2">
      <Icon className="text-text-3" size={14} />
      <span className="text-[14px] font-semibold" data-testid={testId}>
        {value}
      </span>
      <span className="text-[11px] text-text-3">
        {label}
      </span>
    </div>
  );
}

export function HomePage() {
  const { t } = useI18n();
  const navigate = useNavigate();
  const active = useAuthStore((state) => state.accounts.find((account) => account.is_active) ?? null);
  const profiles = useProfileStore((state) => state.profiles);
  const selectedId = useProfileStore((state) => state.selectedProfileId);
  const selectProfile = useProfileStore((state) => state.selectProfile);
  const { isLaunching, progress, error, launchGame, reset } = useLaunchStore();
  const selected = profiles.find((profile) => profile.id === selectedId) ?? null;

  useHeldSubscription(useLaunchStore.getState().setupListeners);

  const handlePlay = () => {
    if (!active) {
      void navigate("/accounts");
      return;
    }
    if (!selected) return;
    void launchGame(selected.id);
  };

  const quickSwitch = profiles.filter((profile) => profile.id !== selected?.id).slice(0, QUICK_SWITCH_MAX);
  const total = totalPlaytime(profiles);

  return (
    // At least the outlet's height; taller only when the window is too small for it all, and then
    // the outlet scrolls (the right column at the minimum size, a long crash report).
    <div className="fade-in flex min-h-full flex-col gap-5">
      <div className="flex items-center justify-between">
        <div>
          <h1 className="text-[19px] font-semibold">{active ? `Hey, ${active.username}!` : "Welcome back!"}</h1>
          <p className="text-[12px] text-text-3">
            {selected ? `Playing ${selected.name} \u00B7 ${selected.mc_version}` : "Select a profile to get started"}
          </p>
        </div>
        {active ? (
          <button
            type="button"
            className="glass flex cursor-pointer items-center gap-2 px-3 py-1.5"
            onClick={() => void navigate("/accounts")}
            data-testid="account-chip"
          >
            <img onError={hideBroken} src={avatarHeadUrl(active.uuid, 26)} alt={active.username} width={26} height={26} className="rounded" />
            <span className="text-[13px]">{active.username}</span>
          </button>
        ) : (
          <button type="button" className="glass-btn" onClick={() => void navigate("/accounts")}>
            <LogIn size={16} />
            {t("common.login")}
          </button>
        )}
      </div>

      <div className="flex flex-1 gap-4">
        <div className="relative flex flex-1 flex-col items-center justify-center gap-5">
          {active ? (
            <img
              onError={hideBroken}
              src={avatarBodyUrl(active.uuid, 9)}
              alt=""
              className="pointer-events-none absolute bottom-0 left-1/2 -translate-x-1/2"
              style={{ height: 320, opacity: 0.06 }}
            />
          ) : null}

          {selected ? (
            <button
              type="button"
              className="glass relative flex w-[300px] cursor-pointer items-center gap-3 p-3 text-left"
              onClick={() => void navigate("/profiles")}
              data-testid="selected-profile"
            >
              <ProfileIcon profile={selected} size={44} />
              <div className="min-w-0 flex-1">
                <div className="truncate text-[14px] font-semibold">{selected.name}</div>
                <div className="text-[12px] text-text-2">
                  {`${selected.mc_version} \u00B7 ${loaderLabel(selected.loader_type)}`}
                </div>
                {selected.total_playtime > 0 ? (
                  <div className="text-[11px] text-text-3">
                    {`${formatPlaytime(selected.total_playtime)} played`}
                  </div>
                ) : null}
              </div>
              <ChevronRight className="text-text-3" size={16} />
            </button>
          ) : (
            <PromptCard
              className="glass relative flex w-[300px] cursor-pointer items-center justify-center gap-2 p-4"
              icon={Layers}
              iconSize={18}
              text="Select a profile"
              testId="selected-profile"
              onClick={() => void navigate("/profiles")}
            />
          )}

          <button
            type="button"
            className={isLaunching ? "play-btn launching" : "play-btn"}
            disabled={isLaunching || !selected}
            onClick={handlePlay}
            data-testid="play"
          >
            {isLaunching ? (
              progress?.stage === "running" ? (
                t("home.running")
              ) : (
                t("home.loading")
              )
            ) : (
              <span className="flex items-center justify-center gap-2">
                <Play size={20} fill="currentColor" />
                {t("home.play")}
              </span>
            )}
          </button>

          {isLaunching && progress ? (
            <div className="relative w-[300px]" data-testid="launch-progress">
              <div className="progress-bar">
                <div className="progress-bar-fill" style={{ width: `${(progress.progress || 0) * 100}%` }} />
              </div>
              <p className="mt-2 text-center text-[11px] text-text-2">
                {progress.message}
              </p>
            </div>
          ) : null}

          {error !== null ? (
            <div
              className="glass relative max-w-[300px] p-3"
              style={{ borderColor: "rgba(255,68,68,0.3)" }}
              data-testid="launch-error"
            >
              <p className="text-[12px] break-words text-danger">
                {error}
              </p>
              <button type="button" className="mt-2 cursor-pointer text-[12px] underline" onClick={reset}>
                {t("home.dismiss")}
              </button>
            </div>
          ) : null}

          {!active ? (
            <p className="absolute bottom-2 text-[12px] text-text-3">
              {t("home.loginHint")}
            </p>
          ) : null}
        </div>

        <div className="flex w-[210px] shrink-0 flex-col gap-4">
          {active ? (
            <button
              type="button"
              className="glass flex cursor-pointer flex-col items-center gap-1 p-4"
              onClick={() => void navigate("/accounts")}
              data-testid="account-card-home"
            >
              <img onError={hideBroken} src={avatarBodyUrl(active.uuid, 5)} alt={active.username} style={{ height: 80, opacity: 0.85 }} />
              <span className="text-[13px] font-semibold">{active.username}</span>
              <span className="text-[11px] text-text-3">
                Microsoft Account
              </span>
            </button>
          ) : (
            <PromptCard
              className="glass flex cursor-pointer items-center justify-center gap-2 p-4"
              icon={User}
              iconSize={16}
              text="Not logged in"
              testId="account-card-home"
              onClick={() => void navigate("/accounts")}
            />
          )}

          <div className="glass flex flex-col gap-3 p-4" data-testid="stats">
            <div className="text-[10px] tracking-widest uppercase text-text-3">
              Stats
            </div>
            <StatRow icon={Clock} value={formatPlaytime(total)} label="Total playtime" testId="stats-playtime" />
            <StatRow
              icon={Layers}
              value={profiles.length}
              label={profiles.length === 1 ? "Profile" : "Profiles"}
              testId="stats-count"
            />
          </div>

          {quickSwitch.length > 0 ? (
            <div className="glass flex flex-col gap-2 p-4" data-testid="quick-switch">
              <div className="text-[10px] tracking-widest uppercase text-text-3">
                Quick Switch
              </div>
              {quickSwitch.map((profile) => (
                <button
                  type="button"
                  key={profile.id}
                  className="flex cursor-pointer items-center gap-2 rounded-lg p-1 text-left hover:bg-white-3"
                  onClick={() => selectProfile(profile.id)}
                >
                  <ProfileIcon profile={profile} size={28} />
                  <TwoLineLabel
                    className="min-w-0"
                    title={profile.name}
                    subtitle={profile.mc_version}
                    titleClassName="truncate text-[12px]"
                    subtitleClassName="text-[10px] text-text-3"
                  />
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </div>
    </div>
  );
}
