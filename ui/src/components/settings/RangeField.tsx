// A labelled range control whose value is read as a decimal integer.
export interface RangeFieldProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  disabled?: boolean;
  testId?: string;
  /** Texts under the two ends, if any. */
  ends?: [string, string];
}

export function RangeField({ label, value, min, max, step, onChange, disabled = false, testId, ends }: RangeFieldProps) {
  return (
    <div className="flex flex-col gap-2">
      <div className="text-[14px]" data-testid={testId ? `${testId}-label` : undefined}>
        {label}
      </div>
      <input
        type="range"
        className="w-full"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        data-testid={testId}
        onChange={(event) => onChange(Number.parseInt(event.target.value, 10))}
      />
      {ends && (
        <div className="flex justify-between text-[11px] text-text-3">
          <span>{ends[0]}</span>
          <span>{ends[1]}</span>
        </div>
      )}
    </div>
  );
}
