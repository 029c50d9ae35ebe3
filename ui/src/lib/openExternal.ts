// Outside addresses go to the system browser through the shell, never into
// the window, and only when they are http(s).

export function isWebAddress(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

/** Opens `url` in the system browser; anything but http(s) is refused. Resolves to whether it was handed over. */
export async function openExternal(url: string): Promise<boolean> {
  if (!isWebAddress(url)) {
    console.warn("[Open] Refused address:", url);
    return false;
  }
  try {
    const { openUrl } = await import("../shell/opener");
    await openUrl(url);
    return true;
  } catch (error) {
    console.warn("[Open] Failed:", error);
    return false;
  }
}
