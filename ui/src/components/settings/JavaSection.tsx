// The Java installations detection found, with a button to look again.
import { HardDrive, RefreshCw } from "lucide-react";
import type { DetectedJava } from "../../lib/types";
import { Section } from "./Section";

export interface JavaSectionProps {
  detected: DetectedJava[];
  detecting: boolean;
  onDetect: () => void;
}

export function JavaSection({ detected, detecting, onDetect }: JavaSectionProps) {
  return (
    <Section
      title="Java Installations"
      testId="settings-java"
      action={
        <button
          type="button"
          className="glass-btn flex items-center gap-2"
          disabled={detecting}
          data-testid="detect-java"
          onClick={onDetect}
        >
          <RefreshCw size={14} className={detecting ? "animate-spin" : undefined} />
          Detect
        </button>
      }
    >
      {detected.length === 0 ? (
        <div className="text-[13px] text-text-3">
          No Java installations found
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          {detected.map(([path, version], index) => (
            <div key={`${path}:${index}`} className="flex items-center gap-3" data-testid="java-row">
              <HardDrive size={16} className="shrink-0" />
              <div className="min-w-0">
                <div className="truncate font-mono text-[12px]" data-testid="java-path" title={path}>
                  {path}
                </div>
                <div className="text-[12px] text-text-3" data-testid="java-version">
                  Java {version}
                </div>
              </div>
            </div>
          ))}
        </div>
      )}
    </Section>
  );
}
