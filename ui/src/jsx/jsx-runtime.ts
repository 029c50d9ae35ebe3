// The JSX runtime the page build compiles its elements against. React ships
// its runtime as CommonJS, so a bundle calls it through the module's
// namespace, `(0,x.jsx)(...)`, at every element; re-exported here as plain
// bindings, each call is a bare `j(...)`. The functions are React's own.
import * as runtime from "react/jsx-runtime";

export const jsx = runtime.jsx;
export const jsxs = runtime.jsxs;
export const Fragment = runtime.Fragment;
