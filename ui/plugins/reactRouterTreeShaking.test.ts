// @vitest-environment node
import { build, type Plugin } from "vite";
import { markTopLevelPure, reactRouterTreeShaking } from "./reactRouterTreeShaking";

describe("markTopLevelPure", () => {
  it.each([
    ["a forwardRef component", 'var Link = React10.forwardRef(\n  function(props, ref) {}\n);', 'var Link = /* @__PURE__ */ React10.forwardRef(\n  function(props, ref) {}\n);', 1, 0],
    ["a context over several lines", "var FetchersContext = React.createContext(\n  new Map()\n);", "var FetchersContext = /* @__PURE__ */ React.createContext(\n  new Map()\n);", 1, 0],
    ["a memo", "var MemoizedDataRoutes = React3.memo(DataRoutes2);", "var MemoizedDataRoutes = /* @__PURE__ */ React3.memo(DataRoutes2);", 1, 0],
    ["a displayName write", 'Link.displayName = "Link";\nvar x = 1;', "\nvar x = 1;", 0, 1],
    ["a dotted displayName", 'Form.displayName = "fetcher.Form";', "", 0, 1],
    ["a write inside a function body", '  FetcherForm2.displayName = "fetcher.Form";', '  FetcherForm2.displayName = "fetcher.Form";', 0, 0],
    ["a call inside a function body", "  var ref = React.forwardRef(fn);", "  var ref = React.forwardRef(fn);", 0, 0],
    ["another top-level call", 'var DEFAULT_URL = new URL("http://localhost");', 'var DEFAULT_URL = new URL("http://localhost");', 0, 0],
    ["a hook call", "var state = React.useState(0);", "var state = React.useState(0);", 0, 0],
    ["another property write", "RenderErrorBoundary.contextType = RSCRouterContext;", "RenderErrorBoundary.contextType = RSCRouterContext;", 0, 0],
  ])("%s", (_name, input, output, calls, names) => {
    expect(markTopLevelPure(input)).toEqual({ code: output, calls, names });
  });

  it("keeps every line in place, so the module's source map still holds", () => {
    const code = 'var A = React.createContext(null);\nA.displayName = "A";\nvar B = React.forwardRef(f);\nB.displayName = "B";\nexport { A, B };\n';
    const marked = markTopLevelPure(code).code;
    expect(marked.split("\n")).toHaveLength(code.split("\n").length);
    expect(marked.split("\n")[4]).toBe("export { A, B };");
  });
});

// Bundles a small entry that uses what the page uses of react-router and
// reports which of the library's functions made it into the output.
async function bundledRouter(plugins: Plugin[]): Promise<string> {
  const entry: Plugin = {
    name: "entry",
    resolveId: (id) => (id === "entry" ? id : null),
    load: (id) =>
      id === "entry"
        ? 'export { BrowserRouter, Routes, Route, Outlet, useNavigate, useHref, useLinkClickHandler, useMatch } from "react-router";'
        : null,
  };
  const result = await build({
    configFile: false,
    logLevel: "silent",
    plugins: [entry, ...plugins],
    build: {
      write: false,
      minify: false,
      rolldownOptions: { input: "entry", preserveEntrySignatures: "exports-only", external: [/^react(-dom)?($|\/)/], output: { format: "es" } },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  if (!("output" in outputs[0])) throw new Error("no bundle");
  return outputs[0].output.map((chunk) => ("code" in chunk ? chunk.code : "")).join("\n");
}

describe("reactRouterTreeShaking", () => {
  it("lets the bundler drop the components the page does not use, and keeps those it does", async () => {
    const unused = ["function useSubmit(", "function ScrollRestoration(", "function PrefetchPageLinks(", "displayName ="];
    const used = ["function BrowserRouter(", "function useLinkClickHandler(", "function useMatch("];

    const plain = await bundledRouter([]);
    for (const name of unused) expect(plain, `without the plugin: ${name}`).toContain(name);

    const shaken = await bundledRouter([reactRouterTreeShaking()]);
    for (const name of unused) expect(shaken, name).not.toContain(name);
    for (const name of used) expect(shaken, name).toContain(name);
    expect(shaken.length).toBeLessThan(plain.length);
  }, 30_000);
});
