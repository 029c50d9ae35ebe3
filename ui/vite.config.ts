/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { resolve } from "node:path";
import { reactRouterTreeShaking } from "./plugins/reactRouterTreeShaking.ts";

// The shell serves these files from a table built into the executable, so
// their names are fixed by role: the main bundle "index", the IPC module
// "core" (preloaded by the page), the window module "window", and the two
// lazily loaded plugin bindings "dist-js" (dialog, then opener).
const chunkStems: Record<string, string> = {
  core: "core",
  window: "window",
  dialog: "dist-js",
  opener: "dist-js",
};

// The page's one inline style is kept byte for byte as written: the shell's
// content security policy names it by its hash.
const inlineStyle = "<style>html, body { background: transparent; overflow: hidden; }</style>";
function keepInlineStyle(): Plugin {
  return {
    name: "fenro-keep-inline-style",
    transformIndexHtml: {
      order: "post",
      handler: (html) => html.replace(/<style>[^<]*<\/style>/, inlineStyle),
    },
  };
}

// react-router's package points every import at its development build; the
// production build beside it differs only in leaving out the developer
// warnings, so the page ships that one (tests keep the warnings).
const reactRouterProduction = resolve(import.meta.dirname, "node_modules/react-router/dist/production/index.mjs");

export default defineConfig(({ command }) => ({
  plugins: [
    // React's JSX runtime is CommonJS: called through its namespace, each of
    // the page's elements costs `(0,x.jsx)(`. The module in src/jsx hands the
    // same functions out as plain bindings (build only; tests use React's own).
    react({ jsxImportSource: command === "build" ? "/src/jsx" : undefined }),
    tailwindcss(),
    keepInlineStyle(),
    reactRouterTreeShaking(),
  ],
  resolve: {
    alias: command === "build" ? [{ find: /^react-router$/, replacement: reactRouterProduction }] : [],
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: true,
    // The shell build reads it to tell the scripts apart by their source module.
    manifest: true,
    chunkSizeWarningLimit: 400,
    // WebKitGTK has module preloading of its own; the polyfill would only add bytes.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      onLog(level, log, handler) {
        // Tailwind's generated style sheet has no source map, and no style
        // sheet map is shipped; script maps are unaffected.
        if (log.code === "SOURCEMAP_BROKEN" && log.plugin?.startsWith("@tailwindcss/vite")) return;
        handler(level, log);
      },
      output: {
        // Characters beyond ASCII are written as escapes: JavaScriptCore keeps a script with
        // even one of them (the page's emoji, "…") as 16-bit text, twice the memory to parse.
        charset: "ascii",
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: (chunk) => `assets/${chunkStems[chunk.name] ?? chunk.name}-[hash].js`,
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [{ name: "core", test: /src[\\/]shell[\\/]core\.ts$/ }],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "plugins/**/*.test.ts"],
  },
}));
