// The four icon presets and a fifth button that takes an image file as the
// icon (stored as a data address). Profiles travel whole through every
// profile command and profiles.json, so an image above 1 MiB is refused.
import { useRef, useState } from "react";
import { Image as ImageIcon } from "lucide-react";
import { useI18n } from "../../lib/i18n";
import { ICON_PRESETS } from "./editorOptions";
import { getProfileEmoji, isImageIcon } from "../../lib/profileDisplay";
import { readAsDataUrl } from "../skins/readAsDataUrl";

export const MAX_ICON_BYTES = 1024 * 1024;
export const ICON_TOO_LARGE = "This image is larger than 1 MiB; choose a smaller icon.";

export interface IconPickerProps {
  icon: string;
  onChange(icon: string): void;
}

export function IconPicker({ icon, onChange }: IconPickerProps) {
  const { t } = useI18n();
  const input = useRef<HTMLInputElement>(null);
  const [refusal, setRefusal] = useState<string | null>(null);

  const pick = (file: File) => {
    if (file.size > MAX_ICON_BYTES) {
      setRefusal(ICON_TOO_LARGE);
      return;
    }
    setRefusal(null);
    readAsDataUrl(file).then(onChange, (error: unknown) => console.warn("[Icon] Cannot read file:", error));
  };

  const tile = (active: boolean) =>
    `glass-btn flex h-11 w-11 items-center justify-center p-0 text-xl ${active ? "glass-btn-primary" : ""}`;

  return (
    <div>
      <label className="mb-2 block text-xs text-text-2">
        {t("instances.icon")}
      </label>
      <div className="flex gap-2">
        {ICON_PRESETS.map((preset) => (
          <button key={preset} type="button" data-icon={preset} className={tile(icon === preset)} onClick={() => onChange(preset)}>
            {getProfileEmoji(preset)}
          </button>
        ))}
        <button type="button" data-icon="image" className={tile(isImageIcon(icon))} onClick={() => input.current?.click()}>
          {isImageIcon(icon) ? (
            <img src={icon} alt="" className="h-full w-full rounded-[10px] object-cover" />
          ) : (
            <ImageIcon size={18} />
          )}
        </button>
        <input
          ref={input}
          type="file"
          accept="image/*"
          hidden
          data-testid="icon-file"
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) pick(file);
            e.target.value = "";
          }}
        />
      </div>
      {refusal && (
        <div role="alert" className="mt-2 text-xs text-danger">
          {refusal}
        </div>
      )}
    </div>
  );
}
