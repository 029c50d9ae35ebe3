// A labelled form field: the small label above whatever control it names.
import type { ReactNode } from "react";

export interface FieldProps {
  label: ReactNode;
  /** The id of the control the label names, when there is one. */
  htmlFor?: string;
  children: ReactNode;
}

export function Field({ label, htmlFor, children }: FieldProps) {
  return (
    <div>
      <label className="mb-2 block text-xs text-text-2" htmlFor={htmlFor}>
        {label}
      </label>
      {children}
    </div>
  );
}
