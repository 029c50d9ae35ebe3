// react-router ships as one large module that builds its components and
// contexts with top-level calls (`forwardRef`, `createContext`, `memo`)
// carrying no pure annotation, then names each with a top-level
// `X.displayName = "..."` write. To the bundler both are side effects, so
// every component of the library stays in the page whether used or not:
// Form with its submission code, ScrollRestoration, Link with its prefetch
// machinery. Marking the calls pure and dropping the name writes lets the
// bundler keep only what the page reaches. Production React reads
// displayName only to name a component in an error about an invalid element
// type, which none of these can cause; nothing else changes.
import type { Plugin } from "vite";

// Only statements at the start of a line: the module is unminified, and its
// top level is unindented, so nothing inside a function body matches.
const topLevelCall = /^(var \w+ = )(React\d*\.(?:forwardRef|createContext|memo)\()/gm;
const displayNameWrite = /^\w+\.displayName = "[^"\n]*";$/gm;

export interface PureMarking {
  code: string;
  /** Top-level calls annotated as pure. */
  calls: number;
  /** Top-level displayName writes removed (each leaves an empty line, so lines keep their numbers). */
  names: number;
}

export function markTopLevelPure(code: string): PureMarking {
  let calls = 0;
  let names = 0;
  const marked = code
    .replace(topLevelCall, (_match, declaration: string, call: string) => {
      calls += 1;
      return `${declaration}/* @__PURE__ */ ${call}`;
    })
    .replace(displayNameWrite, () => {
      names += 1;
      return "";
    });
  return { code: marked, calls, names };
}

/** The build plugin; warns when react-router no longer has the shape it rewrites. */
export function reactRouterTreeShaking(): Plugin {
  let calls = 0;
  return {
    name: "fenro-react-router-tree-shaking",
    apply: "build",
    transform: {
      filter: { id: /[\\/]node_modules[\\/]react-router[\\/]dist[\\/]/ },
      handler(code) {
        const marked = markTopLevelPure(code);
        if (marked.calls === 0 && marked.names === 0) return null;
        calls += marked.calls;
        // Lines are unchanged, so the module's source map still holds.
        return { code: marked.code, map: null };
      },
    },
    buildEnd(error) {
      if (!error && calls === 0) {
        this.warn(
          "react-router: no top-level component or context calls found to mark pure; " +
            "its unused components stay in the bundle (has the package's layout changed?)",
        );
      }
    },
  };
}
