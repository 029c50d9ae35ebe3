// The page's language: chosen once from the stored choice or the web view's
// language, changed only by the settings page, and offered to every view.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { translations, type Locale, type TextKey } from "./texts";

export type { Locale, TextKey };

export const LOCALE_STORAGE_KEY = "fenro-locale";

/** Placeholder name -> value; numbers are written in decimal. */
export type TextParams = Record<string, string | number>;

/** A table key; any other text is accepted and, having no entry, comes back unchanged. */
export type TextLookup = TextKey | (string & {});

export type Translate = (key: TextLookup, params?: TextParams) => string;

export interface I18nValue {
  locale: Locale;
  setLocale: (locale: Locale) => void;
  t: Translate;
}

function tableText(locale: Locale, key: string): string | undefined {
  const table = translations[locale] as Record<string, string | undefined>;
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/** The text of `key` in `locale` (else English, else the key), each named placeholder's first occurrence filled. */
export function translate(locale: Locale, key: string, params?: TextParams): string {
  let text = tableText(locale, key) || tableText("en", key) || key;
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      // A function replacement keeps "$" in values literal.
      text = text.replace(`{${name}}`, () => String(value));
    }
  }
  return text;
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The stored language when it is exactly "de" or "en", else German for a German web view, else English. */
export function initialLocale(): Locale {
  let stored: string | null = null;
  try {
    stored = storage()?.getItem(LOCALE_STORAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  if (stored === "de" || stored === "en") return stored;
  const language = typeof navigator !== "undefined" ? navigator.language ?? "" : "";
  return language.startsWith("de") ? "de" : "en";
}

const outside: I18nValue = {
  locale: "en",
  setLocale: () => {},
  t: (key) => key,
};

const I18nContext = createContext<I18nValue>(outside);

export function I18nProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>(initialLocale);

  const setLocale = useCallback((next: Locale) => {
    setLocaleState(next);
    try {
      storage()?.setItem(LOCALE_STORAGE_KEY, next);
    } catch {
      // A full or refused storage only loses the choice for the next run.
    }
  }, []);

  const t = useCallback<Translate>((key, params) => translate(locale, key, params), [locale]);
  const value = useMemo(() => ({ locale, setLocale, t }), [locale, setLocale, t]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}
