import { getProfileEmoji, isImageIcon } from "../../lib/profileDisplay";
import type { Profile } from "../../lib/types";

export interface ProfileIconProps {
  profile: Pick<Profile, "icon" | "name">;
  size?: number;
}

/** A profile's picture: its image address, else the emoji of its preset. */
export function ProfileIcon({ profile, size = 40 }: ProfileIconProps) {
  return (
    <div
      className="flex shrink-0 items-center justify-center overflow-hidden"
      style={{ width: size, height: size, borderRadius: 12, background: "rgba(255,255,255,0.06)" }}
    >
      {isImageIcon(profile.icon) ? (
        <img src={profile.icon} alt={profile.name} className="h-full w-full object-cover" />
      ) : (
        <span style={{ fontSize: size * 0.45, lineHeight: 1 }}>{getProfileEmoji(profile.icon)}</span>
      )}
    </div>
  );
}
