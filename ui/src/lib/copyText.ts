// Copying a text to the system clipboard through the web view. A caller marks
// a copy as done only when this says it happened.

/** Writes `text` to the clipboard; false (and a warning under `area`) when it could not. */
export async function copyText(text: string, area: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.warn(`${area} Copy failed:`, error);
    return false;
  }
}
