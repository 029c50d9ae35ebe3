// A title over a muted second line, as used beside an icon in rows and cards.
// The text sizes differ from place to place, so each line takes its classes
// from the caller; the wrapper shrinks so a long title truncates, not overflows.
import type { ReactNode } from "react";

export interface TwoLineLabelProps {
  title: ReactNode;
  subtitle: ReactNode;
  titleClassName: string;
  subtitleClassName: string;
  className?: string;
}

export function TwoLineLabel({
  title,
  subtitle,
  titleClassName,
  subtitleClassName,
  className = "min-w-0 flex-1",
}: TwoLineLabelProps) {
  return (
    <div className={className}>
      <div className={titleClassName}>{title}</div>
      <div className={subtitleClassName}>
        {subtitle}
      </div>
    </div>
  );
}
