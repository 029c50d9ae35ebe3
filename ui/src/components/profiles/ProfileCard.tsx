// One instance in the grid. Names come from outside (modpacks) and are text only.
import { Clock, Download, Gamepad2, Pencil, Trash2 } from "lucide-react";
import type { Profile } from "../../lib/types";
import { getProfileEmoji, isImageIcon } from "../../lib/profileDisplay";
import { stopThen } from "./stopThen";

export interface ProfileCardProps {
  profile: Profile;
  selected: boolean;
  onOpen(): void;
  onExport(): void;
  onEdit(): void;
  onDelete(): void;
}

export function ProfileCard({ profile, selected, onOpen, onExport, onEdit, onDelete }: ProfileCardProps) {
  return (
    <div
      className="glass group flex cursor-pointer flex-col gap-3 p-5"
      style={selected ? { borderColor: "var(--color-white-16)" } : undefined}
      data-testid="profile-card"
      data-profile-id={profile.id}
      onClick={onOpen}
    >
      <div className="flex items-center gap-3">
        {isImageIcon(profile.icon) ? (
          <img src={profile.icon} alt="" className="h-11 w-11 rounded-xl object-cover" />
        ) : (
          <span style={{ fontSize: 24 }}>{getProfileEmoji(profile.icon)}</span>
        )}
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium" data-testid="profile-name">
            {profile.name}
          </div>
          <div className="text-xs text-text-2">
            {profile.mc_version}
            {profile.loader_type !== "vanilla" && ` + ${profile.loader_type}`}
          </div>
        </div>
        <div className="hover-reveal flex gap-1 transition-opacity">
          <button type="button" className="glass-btn p-1.5" title="Export .mrpack" data-action="export" onClick={stopThen(onExport)}>
            <Download size={14} />
          </button>
          <button type="button" className="glass-btn p-1.5" title="Edit" data-action="edit" onClick={stopThen(onEdit)}>
            <Pencil size={14} />
          </button>
          <button type="button" className="glass-btn glass-btn-danger p-1.5" title="Delete" data-action="delete" onClick={stopThen(onDelete)}>
            <Trash2 size={14} />
          </button>
        </div>
      </div>
      <div className="flex items-center gap-3 text-[11px] text-text-3">
        <span className="flex items-center gap-1">
          <Gamepad2 size={12} /> {profile.memory_mb}MB
        </span>
        {profile.last_played && (
          <span className="flex items-center gap-1">
            <Clock size={12} /> {new Date(profile.last_played).toLocaleDateString()}
          </span>
        )}
      </div>
    </div>
  );
}
