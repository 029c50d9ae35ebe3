// A navigation entry of the sidebar: an address link that follows a plain
// left click inside the page and is marked active on its own route (the
// home entry on "/" only, the others on their path and anything below it).
// Built from react-router's link hooks rather than its NavLink, whose link
// carries prefetching and view-transition code this page never uses.
import type { ReactNode } from "react";
import { useHref, useLinkClickHandler, useMatch } from "react-router";

export function SidebarLink({ to, children }: { to: string; children: ReactNode }) {
  const active = useMatch({ path: to, end: to === "/" }) !== null;
  const href = useHref(to);
  const onClick = useLinkClickHandler(to);
  return (
    <a
      href={href}
      onClick={onClick}
      className={active ? "nav-link active" : "nav-link"}
      aria-current={active ? "page" : undefined}
    >
      {children}
    </a>
  );
}
