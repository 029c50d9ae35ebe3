// A fake of the Modrinth API for the window tests, on 127.0.0.1 (a free port).
// Both the page (search, project and version lookups, from the web view, so
// with CORS) and the back end (resolve_modrinth_version) talk to it. It logs
// every request so a test can check method, path, query and headers.
//
// Routes:
//   GET /v2/search?query&limit&facets          hits of the catalogue matching the query and facets
//   GET /v2/project/{slug or id}               the project (404 for unknown ones)
//   GET /v2/project/{slug}/version?game_versions&loaders
//                                              the project's versions fitting both (a JSON array),
//                                              each file with its size and SHA-1 and SHA-512
//   GET /files/{slug}/{file}                   a file's bytes
// Catalogue entries may set `noVersions` (every version lookup answers []) and
// `lookupDelayMs` (the version list is answered that much later).
import { createHash } from "node:crypto";
import http from "node:http";

/** The projects the fake knows, by slug. */
export const defaultCatalogue = [
  { slug: "sodium", id: "AANobbMI", title: "Sodium", project_type: "mod", loaders: ["fabric", "quilt"], downloads: 2345678, dependencies: ["P7dR8mSH"] },
  { slug: "fabric-api", id: "P7dR8mSH", title: "Fabric API", project_type: "mod", loaders: ["fabric"], downloads: 9999 },
  { slug: "lithium", id: "gvQqBUqZ", title: "Lithium", project_type: "mod", loaders: ["fabric"], downloads: 1500 },
  { slug: "iris", id: "YL57xq9U", title: "Iris Shaders", project_type: "mod", loaders: ["fabric", "quilt"], downloads: 999 },
  { slug: "modmenu", id: "mOgUt4GM", title: "Mod Menu", project_type: "mod", loaders: ["fabric"], downloads: 1000 },
  { slug: "faithful-32x", id: "FAITHFUL", title: "Faithful 32x", project_type: "resourcepack", loaders: ["minecraft"], downloads: 4242 },
  { slug: "complementary", id: "COMPLEME", title: "Complementary Shaders", project_type: "shader", loaders: ["iris", "optifine"], downloads: 777 },
];

const GAME_VERSIONS = ["1.21.4", "1.20.1"];

/** The bytes served at a file's path. */
export function fileBytes(filePath) {
  return Buffer.from(`fake file ${filePath}`);
}

/** A file entry as Modrinth gives it: name, address, primary flag, size and digests of its bytes. */
function fileEntry(filename, base, filePath, primary) {
  const bytes = fileBytes(filePath);
  const hashes = {
    sha1: createHash("sha1").update(bytes).digest("hex"),
    sha512: createHash("sha512").update(bytes).digest("hex"),
  };
  return { filename, url: `${base}${filePath}`, primary, size: bytes.length, hashes };
}

function versionsOf(project, base) {
  return GAME_VERSIONS.map((gameVersion, i) => ({
    id: `${project.id}v${i}`.slice(0, 12),
    project_id: project.id,
    version_number: `${i === 0 ? "2.0.0" : "1.0.0"}+${gameVersion}`,
    game_versions: [gameVersion],
    loaders: project.loaders,
    files: [
      fileEntry(`${project.slug}-sources.jar`, base, `/files/${project.slug}/sources.jar`, false),
      fileEntry(`${project.slug}-${gameVersion}.${project.project_type === "mod" ? "jar" : "zip"}`, base, `/files/${project.slug}/${gameVersion}`, true),
    ],
    dependencies: (project.dependencies ?? []).map((id) => ({ project_id: id, dependency_type: "required" })),
  }));
}

function facetMatches(project, facets) {
  // Every group must hold one matching entry.
  return facets.every((group) =>
    group.some((facet) => {
      const [key, value] = facet.split(":");
      if (key === "versions") return GAME_VERSIONS.includes(value);
      if (key === "project_type") return project.project_type === value;
      if (key === "categories") return project.loaders.includes(value);
      return false;
    }),
  );
}

function parseArray(text) {
  try {
    const value = JSON.parse(text ?? "null");
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

/**
 * Starts the fake. Resolves to { base, requests, catalogue, close() }: `requests`
 * holds {method, path, query (URLSearchParams), headers} in arrival order.
 */
export async function startFakeModrinth(catalogue = defaultCatalogue.map((p) => ({ ...p }))) {
  const requests = [];
  let base = "";
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, base);
    requests.push({ method: req.method, path: url.pathname, query: url.searchParams, headers: { ...req.headers } });
    const send = (status, body) => {
      res.writeHead(status, {
        "content-type": "application/json",
        "access-control-allow-origin": "*",
        "access-control-allow-headers": "*",
      });
      res.end(JSON.stringify(body));
    };
    if (req.method === "OPTIONS") return send(204, null);
    if (req.method !== "GET") return send(405, { error: "method" });

    const find = (key) => catalogue.find((p) => p.slug === key || p.id === key);
    if (url.pathname === "/v2/search") {
      const query = (url.searchParams.get("query") ?? "").toLowerCase();
      const limit = Number.parseInt(url.searchParams.get("limit") ?? "10", 10);
      const facets = parseArray(url.searchParams.get("facets")) ?? [];
      const hits = catalogue
        .filter((p) => p.title.toLowerCase().includes(query) || p.slug.includes(query))
        .filter((p) => facetMatches(p, facets))
        .slice(0, limit)
        .map((p) => ({
          slug: p.slug,
          project_id: p.id,
          title: p.title,
          description: p.description ?? `${p.title} from the fake catalogue`,
          icon_url: null,
          downloads: p.downloads,
          project_type: p.project_type,
        }));
      return send(200, { hits, offset: 0, limit, total_hits: hits.length });
    }
    const versionRoute = url.pathname.match(/^\/v2\/project\/([^/]+)\/version$/);
    if (versionRoute) {
      const project = find(decodeURIComponent(versionRoute[1]));
      if (!project) return send(404, { error: "not_found", description: "project not found" });
      const games = parseArray(url.searchParams.get("game_versions")) ?? [];
      const loaders = parseArray(url.searchParams.get("loaders")) ?? [];
      const list = project.noVersions
        ? []
        : versionsOf(project, base).filter(
            (v) =>
              (games.length === 0 || v.game_versions.some((g) => games.includes(g))) &&
              (loaders.length === 0 || v.loaders.some((l) => loaders.includes(l))),
          );
      const delay = project.lookupDelayMs ?? 0;
      setTimeout(() => send(200, list), delay);
      return;
    }
    const projectRoute = url.pathname.match(/^\/v2\/project\/([^/]+)$/);
    if (projectRoute) {
      const project = find(decodeURIComponent(projectRoute[1]));
      if (!project) return send(404, { error: "not_found", description: "project not found" });
      return send(200, {
        id: project.id,
        slug: project.slug,
        title: project.title,
        description: project.description ?? `${project.title} from the fake catalogue`,
        project_type: project.project_type,
      });
    }
    if (url.pathname.startsWith("/files/")) {
      res.writeHead(200, { "content-type": "application/java-archive" });
      return res.end(fileBytes(url.pathname));
    }
    send(404, { error: "not_found" });
  });
  server.keepAliveTimeout = 1000;
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    requests,
    catalogue,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
