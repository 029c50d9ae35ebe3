// A text box with the search glass at its left.
import { Search } from "lucide-react";
import type { ComponentProps } from "react";

export interface SearchBoxProps extends ComponentProps<"input"> {
  iconSize?: number;
}

export function SearchBox({ iconSize = 16, className = "glass-input pl-9", ...input }: SearchBoxProps) {
  return (
    <div className="relative">
      <Search size={iconSize} className="absolute top-1/2 left-3 -translate-y-1/2 text-text-3" />
      <input className={className} {...input} />
    </div>
  );
}
