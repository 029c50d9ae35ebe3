// Outside addresses the page itself reaches. The shell injects them before
// the page runs (so tests can point them at local fakes); the public
// addresses apply when it did not.

export interface Endpoints {
  modrinth_api: string;
  avatar: string;
  fonts: string;
  font_files: string;
}

export const defaultEndpoints: Endpoints = {
  modrinth_api: "https://api.modrinth.com",
  avatar: "https://crafatar.com",
  fonts: "https://fonts.googleapis.com",
  font_files: "https://fonts.gstatic.com",
};

declare global {
  interface Window {
    __FENRO_ENDPOINTS__?: Partial<Endpoints>;
  }
}

function stripSlash(url: string): string {
  return url.endsWith("/") ? url.slice(0, -1) : url;
}

/** The effective addresses, read anew on each call (without a trailing "/"). */
export function endpoints(): Endpoints {
  const injected = typeof window !== "undefined" ? window.__FENRO_ENDPOINTS__ : undefined;
  const pick = (key: keyof Endpoints) => {
    const value = injected?.[key];
    return stripSlash(typeof value === "string" && value !== "" ? value : defaultEndpoints[key]);
  };
  return {
    modrinth_api: pick("modrinth_api"),
    avatar: pick("avatar"),
    fonts: pick("fonts"),
    font_files: pick("font_files"),
  };
}

/** Head image of an account: "/avatars/{uuid}?size={px}&overlay". */
export function avatarHeadUrl(uuid: string, size: number): string {
  return `${endpoints().avatar}/avatars/${encodeURIComponent(uuid)}?size=${size}&overlay`;
}

/** Body render of an account: "/renders/body/{uuid}?scale={n}&overlay". */
export function avatarBodyUrl(uuid: string, scale: number): string {
  return `${endpoints().avatar}/renders/body/${encodeURIComponent(uuid)}?scale=${scale}&overlay`;
}

/**
 * Points the document's web-font links (written with the public addresses) at the configured font
 * service. Links to other hosts are left alone.
 */
export function applyFontEndpoints(doc: Document = document): void {
  const { fonts, font_files } = endpoints();
  const swaps: [string, string][] = [
    [defaultEndpoints.fonts, fonts],
    [defaultEndpoints.font_files, font_files],
  ];
  for (const link of doc.querySelectorAll<HTMLLinkElement>("link[href]")) {
    const href = link.getAttribute("href") ?? "";
    for (const [from, to] of swaps) {
      if (from !== to && (href === from || href.startsWith(`${from}/`))) {
        link.setAttribute("href", to + href.slice(from.length));
        break;
      }
    }
  }
}
