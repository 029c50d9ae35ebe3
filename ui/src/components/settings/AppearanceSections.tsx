// Background theme, accent colour, background effects and cursor glow: they
// change the running window only (the glow's values are also stored).
import { MousePointer2, Palette, Sparkles } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useI18n } from "../../lib/i18n";
import { CheckField } from "./CheckField";
import { RangeField } from "./RangeField";
import { Section } from "./Section";
import {
  GLOW_MAX,
  GLOW_MIN,
  GLOW_STEP,
  accentColors,
  applyAccent,
  applyBackground,
  bgPresets,
  setGlassBlur,
  setGlowOn,
  setGlowSize,
  setOrbsShown,
  storedGlowOn,
  storedGlowSize,
} from "./appearance";

// A caption over a set of choice buttons laid out by `className`.
function PickerGroup({ label, className, children }: { label: string; className: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2">
      <div className="text-[13px] text-text-2">
        {label}
      </div>
      <div className={className}>{children}</div>
    </div>
  );
}

export function AppearanceSection() {
  const [bgIndex, setBgIndex] = useState(0);
  const [accentIndex, setAccentIndex] = useState(0);
  return (
    <Section icon={Palette} title="Appearance" testId="settings-appearance">
      <PickerGroup label="Background Theme" className="grid grid-cols-3 gap-2">
        {bgPresets.map((preset, index) => (
          <button
            key={preset.name}
            type="button"
            className={
              "flex flex-col gap-2 rounded-xl border p-2 text-[12px] " +
              (index === bgIndex ? "" : "border-transparent bg-white-3 hover:bg-white-6")
            }
            style={
              index === bgIndex
                ? { background: "rgba(255,255,255,0.1)", borderColor: "rgba(255,255,255,0.16)" }
                : undefined
            }
            data-testid="bg-preset"
            data-selected={index === bgIndex ? "true" : "false"}
            onClick={() => {
              setBgIndex(index);
              applyBackground(preset);
            }}
          >
            <span
              className="block h-8 w-full rounded-lg"
              style={{ background: preset.bg, border: "1px solid rgba(255,255,255,0.08)" }}
            />
            {preset.name}
          </button>
        ))}
      </PickerGroup>
      <PickerGroup label="Accent Color" className="flex gap-2">
        {accentColors.map((accent, index) => (
          <button
            key={accent.name}
            type="button"
            title={accent.name}
            aria-label={accent.name}
            className={"accent-swatch h-10 w-10 rounded-xl transition-transform " + (index === accentIndex ? "" : "hover:scale-110")}
            style={{ background: `${accent.color}30`, border: `2px solid ${accent.color}50` }}
            data-testid="accent-color"
            data-selected={index === accentIndex ? "true" : "false"}
            onClick={() => {
              setAccentIndex(index);
              applyAccent(accent);
            }}
          />
        ))}
      </PickerGroup>
    </Section>
  );
}

export function EffectsSection() {
  return (
    <Section icon={Sparkles} title="Background Effects">
      <EffectSwitch label="Animated orbs" testId="orbs-toggle" apply={setOrbsShown} />
      <EffectSwitch label="Glass blur effects" testId="blur-toggle" apply={setGlassBlur} />
    </Section>
  );
}

// A switch that applies its effect to the running window at once.
function EffectSwitch({ label, testId, apply }: { label: string; testId: string; apply(on: boolean): void }) {
  // Starts ticked at every visit, whatever is applied at that moment.
  const [on, setOn] = useState(true);
  return (
    <CheckField
      label={label}
      checked={on}
      testId={testId}
      onChange={(next) => {
        setOn(next);
        apply(next);
      }}
    />
  );
}

export function GlowSection() {
  const { t } = useI18n();
  const [on, setOn] = useState(storedGlowOn);
  const [size, setSize] = useState(storedGlowSize);
  return (
    <Section icon={MousePointer2} title="Cursor Glow">
      <CheckField
        label={t("settings.glowEnabled")}
        checked={on}
        testId="glow-toggle"
        onChange={(next) => {
          setOn(next);
          setGlowOn(next);
        }}
      />
      {on && (
        <RangeField
          label={`${t("settings.glowSize")}: ${size}px`}
          value={size}
          min={GLOW_MIN}
          max={GLOW_MAX}
          step={GLOW_STEP}
          testId="glow-size"
          ends={[`${GLOW_MIN}px`, `${GLOW_MAX}px`]}
          onChange={(next) => {
            setSize(next);
            setGlowSize(next);
          }}
        />
      )}
    </Section>
  );
}
