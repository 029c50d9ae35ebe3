// Records exchanged with the back end, in their JSON forms (snake_case keys
// for the program's own records, the services' own keys for theirs).

export type LoaderType = "vanilla" | "fabric" | "forge" | "neoforge" | "quilt";

export interface Profile {
  id: string;
  name: string;
  /** A preset ("sword", "pickaxe", "shield", "game") or an image address ("data:" / "http"). */
  icon: string;
  mc_version: string;
  loader_type: LoaderType;
  loader_version: string | null;
  java_path: string | null;
  memory_mb: number;
  jvm_args: string;
  game_args: string;
  resolution_width: number;
  resolution_height: number;
  game_dir: string;
  last_played: string | null;
  /** Whole minutes. */
  total_playtime: number;
  created: string;
}

/** What a finished sign-in gives: the player and the tokens. */
export interface AuthResult {
  uuid: string;
  username: string;
  skin_url: string | null;
  access_token: string;
  refresh_token: string;
  xuid?: string;
}

/** A stored account: a sign-in's result plus whether it is the one games launch with. */
export interface Account extends AuthResult {
  /** Always empty in `get_accounts` answers: the page never needs the tokens. */
  access_token: string;
  is_active: boolean;
}

export interface DeviceCodeResponse {
  user_code: string;
  device_code: string;
  verification_uri: string;
  expires_in: number;
  interval: number;
  message: string | null;
}

export interface MsTokenResponse {
  access_token: string;
  refresh_token: string | null;
  token_type: string;
  expires_in: number;
}

export interface JavaInstallation {
  path: string;
  version: string;
  is_auto: boolean;
}

export type ResourceType = "mod" | "resourcepack" | "shader";

/** The back end keeps `title` and `resource_type`; the settings page may add more keys. */
export interface StandardPackage {
  title: string;
  resource_type: ResourceType;
  slug?: string;
  icon_url?: string | null;
}

export interface Settings {
  default_memory_mb: number;
  download_threads: number;
  close_on_launch: boolean;
  show_console: boolean;
  java_paths: JavaInstallation[];
  standard_packages: StandardPackage[];
}

/** Digests a source publishes for a file (lower-case hex). */
export interface ResourceHashes {
  sha1?: string;
  sha512?: string;
}

export interface InstanceResource {
  slug: string;
  title: string;
  icon_url: string | null;
  resource_type: ResourceType;
  enabled: boolean;
  version_id: string | null;
  file_name: string | null;
  file_url: string | null;
  /** What Modrinth or a modpack says about the file; the launch refuses a download that differs. Absent when unknown. */
  file_size?: number;
  hashes?: ResourceHashes;
}

/** The page's name for an instance resource. */
export type InstalledResource = InstanceResource;

export interface UpdateInfo {
  version: string;
  download_url: string;
  changelog?: string | null;
}

export interface VersionEntry {
  id: string;
  type: string;
  url: string;
  time: string;
  releaseTime: string;
  sha1: string;
  complianceLevel: number | null;
}

export interface FabricLoader {
  separator: string;
  build: number;
  maven: string;
  version: string;
  stable: boolean;
}

export interface FabricLoaderVersion {
  loader: FabricLoader;
}

/** A detected Java runtime: [path, version]. */
export type DetectedJava = [string, string];

export type LaunchStage =
  | "auth"
  | "versions"
  | "fabric"
  | "client"
  | "libraries"
  | "natives"
  | "assets"
  | "mods"
  | "java"
  | "launching"
  | "running";

/** Payload of "launch:progress". */
export interface LaunchProgress {
  stage: LaunchStage | string;
  message: string;
  /** 0 to 1. */
  progress: number;
  /** Only with the stage "running". */
  pid?: number;
}

/** A Modrinth version object as `resolve_modrinth_version` answers it (the fields the pages read). */
export interface ModrinthVersionFile {
  filename: string;
  url: string;
  primary: boolean;
  size?: number;
  hashes?: Record<string, unknown>;
}

export interface ModrinthVersion {
  id: string;
  files: ModrinthVersionFile[];
  [key: string]: unknown;
}
