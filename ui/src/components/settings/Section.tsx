// One glass panel of the settings page with its icon and heading.
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export interface SectionProps {
  icon?: LucideIcon;
  title: string;
  /** Shown at the right of the heading. */
  action?: ReactNode;
  children: ReactNode;
  testId?: string;
}

export function Section({ icon: Icon, title, action, children, testId }: SectionProps) {
  return (
    <section className="glass flex flex-col gap-4 p-5" data-testid={testId}>
      <div className="flex items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-[15px] font-semibold">
          {Icon && <Icon size={16} />}
          {title}
        </h2>
        {action}
      </div>
      {children}
    </section>
  );
}
