// A labelled check box.
export interface CheckFieldProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  testId?: string;
}

export function CheckField({ label, checked, onChange, disabled = false, testId }: CheckFieldProps) {
  return (
    <label className="flex cursor-pointer items-center gap-3 text-[14px]">
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        data-testid={testId}
        onChange={(event) => onChange(event.target.checked)}
      />
      {label}
    </label>
  );
}
