import { applyFontEndpoints, avatarBodyUrl, avatarHeadUrl, endpoints } from "./endpoints";

afterEach(() => {
  delete window.__FENRO_ENDPOINTS__;
  document.head.innerHTML = "";
});

describe("endpoints", () => {
  it("uses the public addresses when the shell injected none, or an empty value", () => {
    window.__FENRO_ENDPOINTS__ = { avatar: "" };
    expect(endpoints()).toEqual({
      modrinth_api: "https://api.modrinth.com",
      avatar: "https://crafatar.com",
      fonts: "https://fonts.googleapis.com",
      font_files: "https://fonts.gstatic.com",
    });
  });

  it("takes injected addresses without a trailing slash and builds the avatar paths from them", () => {
    window.__FENRO_ENDPOINTS__ = { avatar: "http://127.0.0.1:9000/", modrinth_api: "http://127.0.0.1:9001" };
    expect(endpoints().modrinth_api).toBe("http://127.0.0.1:9001");
    expect(avatarHeadUrl("a b", 26)).toBe("http://127.0.0.1:9000/avatars/a%20b?size=26&overlay");
    expect(avatarBodyUrl("u1", 9)).toBe("http://127.0.0.1:9000/renders/body/u1?scale=9&overlay");
  });

  it("points the document's font links at the configured font service only", () => {
    document.head.innerHTML =
      '<link rel="preconnect" href="https://fonts.googleapis.com">' +
      '<link rel="preconnect" href="https://fonts.gstatic.com" crossorigin>' +
      '<link rel="stylesheet" href="https://fonts.googleapis.com/css2?family=Inter:wght@300;400&amp;display=swap">' +
      '<link rel="icon" href="/favicon.svg">' +
      '<link rel="stylesheet" href="https://fonts.googleapis.com.evil.test/x">';
    window.__FENRO_ENDPOINTS__ = { fonts: "http://127.0.0.1:7000", font_files: "http://127.0.0.1:7001" };
    applyFontEndpoints();
    expect([...document.querySelectorAll("link")].map((l) => l.getAttribute("href"))).toEqual([
      "http://127.0.0.1:7000",
      "http://127.0.0.1:7001",
      "http://127.0.0.1:7000/css2?family=Inter:wght@300;400&display=swap",
      "/favicon.svg",
      "https://fonts.googleapis.com.evil.test/x",
    ]);
  });
});
