// The page's own talk with the Modrinth API (search, project and version
// lookups) and the back end's version lookup.
import { invoke } from "./api";
import { endpoints } from "./endpoints";
import { wellFormed } from "./wellFormed";
import type { InstanceResource, LoaderType, ModrinthVersion, ResourceType } from "./types";

/** One search hit. */
export interface ModrinthProject {
  slug: string;
  title: string;
  description: string;
  icon_url: string | null;
  downloads: number;
  project_type: string;
}

export interface ModrinthDependency {
  project_id: string;
  dependency_type: string;
}

export interface ModrinthVersionInfo {
  id: string;
  version_number: string;
  files: { filename: string; url: string; primary: boolean }[];
  dependencies: ModrinthDependency[];
}

/** What the page reads of one project. */
export interface ModrinthProjectInfo {
  title: string | null;
  description: string;
}

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

/**
 * Search facets. Only mods carry loader categories, and only for a modded
 * profile: resource packs and shaders are not tagged with mod loaders, and
 * "categories:vanilla" would match nothing.
 */
/** Modrinth's project type of each kind of resource. */
const PROJECT_TYPES: Record<ResourceType, string> = { mod: "mod", resourcepack: "resourcepack", shader: "shader" };

export function searchFacets(mcVersion: string, type: ResourceType, loaderType: LoaderType | string): string[][] {
  const facets = [[`versions:${mcVersion}`], [`project_type:${PROJECT_TYPES[type]}`]];
  if (type === "mod" && loaderType !== "vanilla") facets.push([`categories:${loaderType}`]);
  return facets;
}

export function searchUrl(base: string, query: string, facets: string[][], limit: number): string {
  const params = new URLSearchParams({ query, limit: String(limit), facets: JSON.stringify(facets) });
  return `${base}/v2/search?${params.toString()}`;
}

function apiBase(): string {
  return endpoints().modrinth_api;
}

async function getJson(url: string, fetchImpl: FetchLike): Promise<unknown> {
  const response = await fetchImpl(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The hits of one search; an empty list when the answer has none or anything fails. */
export async function searchModrinth(
  query: string,
  facets: string[][],
  limit: number,
  fetchImpl: FetchLike = fetch,
): Promise<ModrinthProject[]> {
  try {
    const body = await getJson(searchUrl(apiBase(), query, facets, limit), fetchImpl);
    const hits = isRecord(body) ? body.hits : undefined;
    return Array.isArray(hits) ? hits.filter(isRecord).flatMap(toProject) : [];
  } catch (error) {
    console.warn("[Modrinth] Search failed:", error);
    return [];
  }
}

// Every answer of the API is read against the shape the page uses before a
// store or a view gets it: a text is a text (kept well-formed), anything else
// becomes the field's empty value, and an entry the page cannot use at all is
// dropped. A view never sees a value of another kind than it expects.

/** The text, or null when the value is none. */
function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? wellFormed(value) : null;
}

function text(value: unknown): string {
  return textOrNull(value) ?? "";
}

/** A hit names a project by a slug and a title; one that does not is left out. */
function toProject(hit: Record<string, unknown>): ModrinthProject[] {
  const slug = text(hit.slug);
  const title = textOrNull(hit.title);
  if (slug === "" || title === null) return [];
  const icon = text(hit.icon_url);
  return [
    {
      slug,
      title,
      description: text(hit.description),
      icon_url: icon !== "" ? icon : null,
      downloads: typeof hit.downloads === "number" && Number.isFinite(hit.downloads) ? hit.downloads : 0,
      project_type: text(hit.project_type),
    },
  ];
}

/** GET /v2/project/{idOrSlug}; rejects on any failure. */
export async function fetchProject(idOrSlug: string, fetchImpl: FetchLike = fetch): Promise<ModrinthProjectInfo> {
  const body = await getJson(`${apiBase()}/v2/project/${encodeURIComponent(idOrSlug)}`, fetchImpl);
  if (!isRecord(body)) throw new Error("not a project");
  return { title: textOrNull(body.title), description: text(body.description) };
}

function toFile(file: Record<string, unknown>): ModrinthVersionInfo["files"] {
  const filename = textOrNull(file.filename);
  const url = textOrNull(file.url);
  return filename !== null && url !== null ? [{ filename, url, primary: file.primary === true }] : [];
}

function toDependency(dependency: Record<string, unknown>): ModrinthDependency[] {
  const projectId = text(dependency.project_id);
  const type = textOrNull(dependency.dependency_type);
  return projectId !== "" && type !== null ? [{ project_id: projectId, dependency_type: type }] : [];
}

/** The records of a list, or none when the value is no list. */
function records(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

/**
 * Loaders the version lookups ask for: none for vanilla (any loader), none for
 * resource packs and shaders (they are not tagged with mod loaders), else the
 * profile's loader. The back end's lookup and the page's own agree on this.
 */
export function lookupLoader(loaderType: LoaderType | string, type: ResourceType): string {
  return type === "mod" ? loaderType : "vanilla";
}

export function versionsUrl(base: string, slug: string, mcVersion: string, loader: string): string {
  const loaders = loader === "vanilla" ? [] : [loader];
  return (
    `${base}/v2/project/${encodeURIComponent(slug)}/version` +
    `?game_versions=${encodeURIComponent(JSON.stringify([mcVersion]))}` +
    `&loaders=${encodeURIComponent(JSON.stringify(loaders))}`
  );
}

/** GET /v2/project/{slug}/version for one game version and loader; rejects on any failure. */
export async function fetchProjectVersions(
  slug: string,
  mcVersion: string,
  loader: string,
  fetchImpl: FetchLike = fetch,
): Promise<ModrinthVersionInfo[]> {
  const body = await getJson(versionsUrl(apiBase(), slug, mcVersion, loader), fetchImpl);
  if (!Array.isArray(body)) throw new Error("not a version list");
  return records(body).map((v) => ({
    id: text(v.id),
    version_number: text(v.version_number),
    files: records(v.files).flatMap(toFile),
    dependencies: records(v.dependencies).flatMap(toDependency),
  }));
}

export type VersionFields = Pick<InstanceResource, "version_id" | "file_name" | "file_url" | "file_size" | "hashes">;

const NO_VERSION: VersionFields = { version_id: null, file_name: null, file_url: null };

/** A digest of `length` hex digits, or nothing. */
function digest(value: unknown, length: number): string | undefined {
  return typeof value === "string" && value.length === length && /^[0-9a-fA-F]+$/.test(value) ? value : undefined;
}

/**
 * The version fields of a lookup answer: its primary file, else its first; none without files.
 * The file's size and digests come along when Modrinth gives them, so that the launch can check
 * the download; without them the fields are left out, as in lists made before.
 */
export function versionFields(version: ModrinthVersion | null | undefined): VersionFields {
  const answer: unknown = version;
  if (!isRecord(answer)) return NO_VERSION;
  const files = records(answer.files);
  if (files.length === 0) return NO_VERSION;
  const file = files.find((f) => f.primary === true) ?? files[0];
  const fields: VersionFields = {
    version_id: textOrNull(answer.id),
    file_name: textOrNull(file.filename),
    file_url: textOrNull(file.url),
  };
  if (typeof file.size === "number" && Number.isSafeInteger(file.size) && file.size > 0) fields.file_size = file.size;
  const hashes = isRecord(file.hashes) ? file.hashes : {};
  const sha1 = digest(hashes.sha1, 40);
  const sha512 = digest(hashes.sha512, 128);
  if (sha1 || sha512) fields.hashes = { ...(sha1 && { sha1 }), ...(sha512 && { sha512 }) };
  return fields;
}

/** Asks the back end which version fits; a failure gives no version fields. */
export async function resolveVersionFields(
  slug: string,
  mcVersion: string,
  loaderType: LoaderType | string,
  type: ResourceType,
): Promise<VersionFields> {
  try {
    const version = await invoke("resolve_modrinth_version", {
      slug,
      mcVersion,
      loaderType: lookupLoader(loaderType, type),
    });
    return versionFields(version);
  } catch (error) {
    console.warn("[Modrinth] No version for", slug, error);
    return NO_VERSION;
  }
}
