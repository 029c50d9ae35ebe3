import { render } from "@testing-library/react";
import * as react from "react/jsx-runtime";
import { Fragment, jsx, jsxs } from "./jsx-runtime";

describe("the page build's JSX runtime", () => {
  it("hands out React's own functions, each under its own name", () => {
    expect(jsx).toBe(react.jsx);
    expect(jsxs).toBe(react.jsxs);
    expect(Fragment).toBe(react.Fragment);
  });

  it("builds elements React renders, keys and children included", () => {
    const items = ["a", "b"].map((name) => jsx("li", { children: name }, name));
    const { container } = render(jsxs(Fragment, { children: [jsx("ul", { children: items }), "tail"] }));
    expect(container.innerHTML).toBe("<ul><li>a</li><li>b</li></ul>tail");
  });
});
