// A button inside a clickable card: its click does its own thing without
// also opening the card.
export const stopThen =
  (action: () => void) =>
  (event: { stopPropagation(): void }): void => {
    event.stopPropagation();
    action();
  };
