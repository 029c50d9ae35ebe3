// Account card, the seven navigation entries and the version footer.
import { FolderOpen, Globe, House, Settings, Shirt, Sparkles, Users, type LucideIcon } from "lucide-react";
import { useI18n, type TextKey } from "../../lib/i18n";
import { useAuthStore } from "../../stores/useAuthStore";
import { avatarHeadUrl } from "../../lib/endpoints";
import { APP_VERSION } from "../../lib/version";
import { SidebarLink } from "./SidebarLink";

interface NavEntry {
  path: string;
  label: TextKey;
  icon: LucideIcon;
}

export const navEntries: NavEntry[] = [
  { path: "/", label: "nav.home", icon: House },
  { path: "/accounts", label: "nav.accounts", icon: Users },
  { path: "/profiles", label: "nav.instances", icon: FolderOpen },
  { path: "/skins", label: "nav.skins", icon: Shirt },
  { path: "/servers", label: "nav.servers", icon: Globe },
  { path: "/cosmetics", label: "nav.cosmetics", icon: Sparkles },
  { path: "/settings", label: "nav.settings", icon: Settings },
];

export function Sidebar() {
  const { t } = useI18n();
  const active = useAuthStore((state) => state.accounts.find((account) => account.is_active) ?? null);

  return (
    <aside className="glass-sidebar flex h-full flex-col" style={{ width: "var(--sidebar-width)" }}>
      <div className="p-4 pb-2">
        <div className="flex items-center gap-3 rounded-xl p-2 hover:bg-[#ffffff08]" data-testid="account-card">
          {active ? (
            <div className="avatar">
              <img src={avatarHeadUrl(active.uuid, 36)} alt={active.username} />
            </div>
          ) : (
            <div className="avatar flex items-center justify-center bg-white-6">
              <Users className="text-text-3" size={16} />
            </div>
          )}
          <div className="min-w-0">
            <div className="truncate text-[13px] font-medium">{active ? active.username : "Not logged in"}</div>
            <div className="text-[11px] text-text-3">
              {active ? "Online" : "Offline"}
            </div>
          </div>
        </div>
      </div>
      <nav className="flex flex-1 flex-col gap-1 px-3 py-2">
        {navEntries.map(({ path, label, icon: Icon }) => (
          <SidebarLink key={path} to={path}>
            <Icon size={18} strokeWidth={1.8} />
            {t(label)}
          </SidebarLink>
        ))}
      </nav>
      <div className="p-4 pt-2 text-center text-[11px] text-text-3">
        FenroClient v{APP_VERSION}
      </div>
    </aside>
  );
}
