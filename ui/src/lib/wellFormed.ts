// Text from outside may hold lone UTF-16 surrogates (valid in JSON: "\ud83d"),
// which no UTF-8 file or back end can keep. They become U+FFFD, the
// replacement character, and the rest of the text stays as it was.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function wellFormed(text: string): string {
  return text.replace(LONE_SURROGATE, "\uFFFD");
}
