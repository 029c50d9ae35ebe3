import { act, render, screen } from "@testing-library/react";
import { I18nProvider, LOCALE_STORAGE_KEY, initialLocale, translate, useI18n } from "./i18n";
import { translations, type Locale } from "./texts";

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("text table", () => {
  const enKeys = Object.keys(translations.en).sort();
  const deKeys = Object.keys(translations.de).sort();

  it("holds the same 128 keys in both languages, grouped by view", () => {
    expect(deKeys).toEqual(enKeys);
    expect(enKeys).toHaveLength(128);
    const groups: Record<string, number> = {};
    for (const key of enKeys) groups[key.split(".")[0]] = (groups[key.split(".")[0]] ?? 0) + 1;
    expect(groups).toEqual({ nav: 7, home: 8, accounts: 15, instances: 39, settings: 22, skins: 16, cosmetics: 13, common: 8 });
  });

  it("gives every key a non-empty text with the same placeholders in both languages", () => {
    for (const key of enKeys) {
      const en = translations.en[key as keyof typeof translations.en];
      const de = translations.de[key as keyof typeof translations.de];
      expect(en, key).not.toBe("");
      expect(de, key).not.toBe("");
      expect(placeholders(de), key).toEqual(placeholders(en));
    }
  });
});

describe("translate", () => {
  it.each<[Locale, string, Record<string, string | number> | undefined, string]>([
    ["en", "instances.add", { type: "Mods" }, "Add Mods"],
    ["de", "instances.add", { type: "Mods" }, "Mods hinzufügen"],
    ["en", "instances.installingStandards", { current: 2, total: 5 }, "Installing... (2/5)"],
    ["de", "instances.installingStandards", { current: 2, total: 5 }, "Installiere... (2/5)"],
    ["en", "accounts.openLink", { uri: "https://x.test/$&" }, "Open https://x.test/$&"],
    ["de", "nav.home", undefined, "Start"],
    ["en", "no.such", undefined, "no.such"],
    ["de", "no.such", { type: "x" }, "no.such"],
    // A placeholder that params do not name stays literally.
    ["en", "instances.noMods", {}, "No {type} installed"],
    ["en", "instances.installingStandards", { total: 9 }, "Installing... ({current}/9)"],
  ])("%s %s %j gives %s", (locale, key, params, expected) => {
    expect(translate(locale, key, params)).toBe(expected);
  });

  it("falls back to English for a text missing or empty in the current language, then to the key", () => {
    const de = translations.de as Record<string, string>;
    const en = translations.en as Record<string, string>;
    const savedDe = de["home.play"];
    const savedEn = en["home.play"];
    try {
      de["home.play"] = "";
      expect(translate("de", "home.play")).toBe("PLAY");
      delete de["home.play"];
      expect(translate("de", "home.play")).toBe("PLAY");
      en["home.play"] = "";
      expect(translate("de", "home.play")).toBe("home.play");
    } finally {
      de["home.play"] = savedDe;
      en["home.play"] = savedEn;
    }
  });

  it("fills only the first occurrence of a placeholder, in the params' order", () => {
    const en = translations.en as Record<string, string>;
    en["test.twice"] = "{a} and {a} then {b}";
    try {
      expect(translate("en", "test.twice", { b: "{a}", a: "x" })).toBe("x and {a} then {a}");
    } finally {
      delete en["test.twice"];
    }
  });

  it("does not take inherited object names as keys", () => {
    expect(translate("en", "toString")).toBe("toString");
    expect(translate("en", "constructor")).toBe("constructor");
  });
});

describe("initial language", () => {
  const languageSpy = () => vi.spyOn(window.navigator, "language", "get");
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each<[string | null, string, Locale]>([
    ["de", "en-US", "de"],
    ["en", "de-DE", "en"],
    ["fr", "de-AT", "de"],
    ["EN", "de-DE", "de"],
    ["", "en-GB", "en"],
    [null, "de", "de"],
    [null, "fr-FR", "en"],
  ])("stored %j with web view language %s gives %s", (stored, language, expected) => {
    if (stored !== null) localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    languageSpy().mockReturnValue(language);
    expect(initialLocale()).toBe(expected);
  });
});

describe("I18nProvider", () => {
  afterEach(() => localStorage.clear());

  function Probe() {
    const { locale, setLocale, t } = useI18n();
    return (
      <div>
        <span data-testid="text">{t("nav.settings")}</span>
        <span data-testid="locale">{locale}</span>
        <button onClick={() => setLocale(locale === "en" ? "de" : "en")}>switch</button>
      </div>
    );
  }

  it("redraws every view on a language change and stores the choice", () => {
    localStorage.setItem(LOCALE_STORAGE_KEY, "en");
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(screen.getByTestId("text")).toHaveTextContent("Settings");
    act(() => screen.getByText("switch").click());
    expect(screen.getByTestId("text")).toHaveTextContent("Einstellungen");
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe("de");
  });

  it("stores nothing until a language is picked", () => {
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
  });

  it("outside a provider answers English, keys unchanged, and ignores setLocale", () => {
    render(<Probe />);
    expect(screen.getByTestId("text")).toHaveTextContent("nav.settings");
    act(() => screen.getByText("switch").click());
    expect(screen.getByTestId("locale")).toHaveTextContent("en");
  });
});
