// Cosmetics: a cape upload area, a cape preview and a creator code. The page
// only shows itself: nothing here reads, stores or sends anything.
import { useState, type DragEvent } from "react";
import { Shield, Upload } from "lucide-react";
import { useI18n } from "../lib/i18n";

export function CosmeticsPage() {
  const { t } = useI18n();
  const [dragOver, setDragOver] = useState(false);
  const [hover, setHover] = useState(false);

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(true);
  };
  const onDrop = (event: DragEvent) => {
    // Accepted so the window does not open the file; what was dropped is discarded.
    event.preventDefault();
    setDragOver(false);
  };

  return (
    <div className="fade-in mx-auto flex max-w-[600px] flex-col gap-5">
      <h1 className="text-[20px] font-semibold">{t("cosmetics.title")}</h1>

      <div className="glass p-6">
        <h2 className="mb-4 text-[15px] font-semibold">{t("cosmetics.yourCape")}</h2>
        <div
          className="flex flex-col items-center gap-2 rounded-xl p-10 text-center transition-all"
          style={{
            // The pointer's state lives here too: a hover class loses to this inline border.
            border: `2px dashed ${dragOver ? "rgba(255,255,255,0.25)" : hover ? "rgba(255,255,255,0.16)" : "rgba(255,255,255,0.08)"}`,
            background: dragOver ? "rgba(255,255,255,0.04)" : undefined,
          }}
          onMouseEnter={() => setHover(true)}
          onMouseLeave={() => setHover(false)}
          onDragOver={onDragOver}
          onDragEnter={onDragOver}
          onDragLeave={() => setDragOver(false)}
          onDrop={onDrop}
          data-testid="cape-drop"
          data-drag-over={dragOver ? "true" : "false"}
        >
          <Upload className="text-text-3" size={28} />
          <p className="text-[13px] text-text-2">
            {t("cosmetics.capeDrop")}
          </p>
          <p className="text-[11px] text-text-3">
            {t("cosmetics.capeVisible")}
          </p>
        </div>
      </div>

      <div className="glass p-6">
        <h2 className="mb-4 text-[15px] font-semibold">{t("cosmetics.capePreview")}</h2>
        <div
          className="mx-auto flex items-center justify-center text-[12px] text-text-3"
          style={{
            width: 128,
            height: 64,
            borderRadius: 8,
            background: "rgba(255,255,255,0.04)",
            border: "1px solid rgba(255,255,255,0.06)",
          }}
        >
          {t("cosmetics.noCape")}
        </div>
      </div>

      <div className="glass p-6">
        <h2 className="mb-2 flex items-center gap-2 text-[15px] font-semibold">
          <Shield size={16} />
          {t("cosmetics.creatorCode")}
        </h2>
        <p className="mb-4 text-[12px] text-text-2">
          {t("cosmetics.creatorDesc")}
        </p>
        <div className="flex gap-3">
          <input type="text" className="glass-input" placeholder={t("cosmetics.enterCode")} />
          <button type="button" className="glass-btn glass-btn-primary">
            {t("cosmetics.apply")}
          </button>
        </div>
        <p className="mt-3 text-[11px] text-text-3">
          {t("cosmetics.creatorNote")}
        </p>
      </div>
    </div>
  );
}
