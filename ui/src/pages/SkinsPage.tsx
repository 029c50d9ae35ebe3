// Skins gathered from local files, each marked slim or classic, one marked
// equipped and shown large. Nothing leaves the page: the list lives only while
// the page is shown.
import { useRef, useState, type DragEvent } from "react";
import { Check, Trash2, Upload } from "lucide-react";
import { useI18n } from "../lib/i18n";
import { avatarBodyUrl } from "../lib/endpoints";
import { skinName } from "../lib/skinRegions";
import { useAuthStore } from "../stores/useAuthStore";
import { SkinRenderer } from "../components/skins/SkinRenderer";
import { readAsDataUrl } from "../components/skins/readAsDataUrl";

export interface SkinEntry {
  id: string;
  name: string;
  data: string;
  slim: boolean;
}

export function SkinsPage() {
  const { t } = useI18n();
  const active = useAuthStore((s) => s.accounts.find((a) => a.is_active) ?? null);
  const [skins, setSkins] = useState<SkinEntry[]>([]);
  const [equippedId, setEquippedId] = useState<string | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const [hover, setHover] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const handleUpload = (file: File) => {
    if (!file.type.startsWith("image/")) return;
    readAsDataUrl(file).then(
      (data) => setSkins((list) => [...list, { id: crypto.randomUUID(), name: skinName(file.name), data, slim: false }]),
      (error: unknown) => console.warn("[Skins] Cannot read file:", error),
    );
  };

  const handleDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    const file = event.dataTransfer.files[0];
    if (file) handleUpload(file);
  };

  const removeSkin = (id: string) => {
    setSkins((list) => list.filter((s) => s.id !== id));
    setEquippedId((current) => (current === id ? null : current));
  };

  const toggleSlim = (id: string) => setSkins((list) => list.map((s) => (s.id === id ? { ...s, slim: !s.slim } : s)));

  const equipped = skins.find((s) => s.id === equippedId) ?? null;
  const dropBorder = dragOver ? "var(--color-white-25)" : hover ? "var(--color-white-16)" : "var(--color-white-8)";

  return (
    <div className="fade-in mx-auto max-w-[700px]">
      <h1 className="mb-5 text-xl font-semibold">{t("skins.title")}</h1>
      <div className="grid gap-6" style={{ gridTemplateColumns: "1fr 220px" }}>
        <div className="flex min-w-0 flex-col gap-3">
          <div
            data-testid="skin-drop"
            className="flex cursor-pointer flex-col items-center gap-2 rounded-xl p-8 text-center"
            style={{
              border: `2px dashed ${dropBorder}`,
              background: dragOver ? "var(--color-white-4)" : "transparent",
              transition: "all 0.2s",
            }}
            onMouseEnter={() => setHover(true)}
            onMouseLeave={() => setHover(false)}
            onClick={() => fileInput.current?.click()}
            onDragOver={(e) => {
              e.preventDefault();
              setDragOver(true);
            }}
            onDragLeave={() => setDragOver(false)}
            onDrop={handleDrop}
          >
            <Upload size={24} />
            <div className="text-sm">{t("skins.dropSkin")}</div>
            <div className="text-xs text-text-3">
              {t("skins.dropSkinHint")}
            </div>
            <input
              ref={fileInput}
              type="file"
              accept="image/png"
              hidden
              onChange={(e) => {
                const file = e.target.files?.[0];
                if (file) handleUpload(file);
                e.target.value = "";
              }}
            />
          </div>
          {skins.length === 0 ? (
            <div className="glass p-5 text-sm text-text-2">
              {t("skins.noSkins")}
            </div>
          ) : (
            skins.map((skin) => (
              <div
                key={skin.id}
                data-testid="skin-entry"
                className="glass flex cursor-pointer items-center gap-3 p-3"
                style={skin.id === equippedId ? { borderColor: "var(--color-white-16)" } : undefined}
                onClick={() => setEquippedId(skin.id)}
              >
                <SkinRenderer skinData={skin.data} slim={skin.slim} height={40} className="rounded-lg" />
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm font-medium">{skin.name}</div>
                  <div className="text-xs text-text-3">
                    {skin.slim ? t("skins.slimAlex") : t("skins.classicSteve")}
                  </div>
                </div>
                {skin.id === equippedId && (
                  <span className="rounded-md bg-white-8 px-2 py-0.5 text-xs">
                    {t("skins.equipped")}
                  </span>
                )}
                <button
                  type="button"
                  className="glass-btn px-3 py-1 text-xs"
                  title="Toggle slim/classic"
                  onClick={(e) => {
                    e.stopPropagation();
                    toggleSlim(skin.id);
                  }}
                >
                  {skin.slim ? t("skins.slim") : t("skins.classic")}
                </button>
                <button
                  type="button"
                  className="glass-btn glass-btn-danger px-2 py-1"
                  aria-label={t("skins.remove")}
                  onClick={(e) => {
                    e.stopPropagation();
                    removeSkin(skin.id);
                  }}
                >
                  <Trash2 size={14} />
                </button>
              </div>
            ))
          )}
        </div>
        <div className="glass p-4">
          <div className="mb-3 text-sm font-medium">{t("skins.preview")}</div>
          <div className="flex min-h-[280px] flex-col items-center justify-center gap-3" data-testid="skin-preview">
            {equipped ? (
              <>
                <SkinRenderer skinData={equipped.data} slim={equipped.slim} height={200} />
                <div className="text-sm">{equipped.name}</div>
                <div className="flex items-center gap-1 text-xs text-text-2">
                  <Check size={12} /> {t("skins.equipped")}
                </div>
              </>
            ) : active ? (
              <>
                <img
                  src={avatarBodyUrl(active.uuid, 6)}
                  alt={active.username}
                  style={{ height: 200, imageRendering: "pixelated" }}
                />
                <div className="text-xs text-text-3">
                  {t("skins.currentSkin")}
                </div>
              </>
            ) : (
              <div className="text-sm text-text-3">
                {t("skins.loginToSee")}
              </div>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
