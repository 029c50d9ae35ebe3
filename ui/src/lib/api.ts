// The page's one typed way to reach the back end: every command with its
// argument keys and its answer, over the shell's untyped transport.
import { invoke as shellInvoke, listen as shellListen } from "../shell/core";
import type { ShellEvent, UnlistenFn } from "../shell/core";
import type {
  Account,
  AuthResult,
  DetectedJava,
  DeviceCodeResponse,
  FabricLoaderVersion,
  InstanceResource,
  LaunchProgress,
  ModrinthVersion,
  MsTokenResponse,
  Profile,
  Settings,
  UpdateInfo,
  VersionEntry,
} from "./types";
import type { DialogFilter } from "../shell/dialog";

type NoArgs = Record<string, never>;

/** Command name -> [argument object, answer]. Argument keys are exactly what the back end reads. */
export interface CommandMap {
  check_for_updates: [NoArgs, UpdateInfo | null];
  create_profile: [{ profile: Profile }, Profile];
  delete_profile: [{ id: string }, null];
  detect_java: [NoArgs, DetectedJava[]];
  export_mrpack: [{ profileId: string; exportPath: string }, null];
  fetch_fabric_versions: [{ mcVersion: string }, FabricLoaderVersion[]];
  fetch_versions: [NoArgs, VersionEntry[]];
  get_accounts: [NoArgs, Account[]];
  get_instance_resources: [{ profileId: string }, InstanceResource[]];
  get_profiles: [NoArgs, Profile[]];
  get_settings: [NoArgs, Settings];
  import_mrpack: [{ filePath: string }, Profile];
  launch_game: [{ profileId: string }, null];
  ms_auth_complete: [{ accessToken: string; refreshToken: string }, AuthResult];
  ms_auth_poll: [{ deviceCode: string }, MsTokenResponse | null];
  ms_auth_start: [NoArgs, DeviceCodeResponse];
  remove_account: [{ uuid: string }, null];
  resolve_modrinth_version: [{ slug: string; mcVersion: string; loaderType: string }, ModrinthVersion];
  save_instance_resources: [{ profileId: string; resources: InstanceResource[] }, null];
  set_active_account: [{ uuid: string }, null];
  update_profile: [{ profile: Profile }, null];
  update_settings: [{ settings: Settings }, null];
  // The shell's own operations the page uses (through src/shell/window, dialog, opener).
  "plugin:window|minimize": [{ label: string }, null];
  "plugin:window|toggle_maximize": [{ label: string }, null];
  "plugin:window|close": [{ label: string }, null];
  "plugin:window|start_dragging": [{ label: string }, null];
  "plugin:shell|open": [{ path: string }, null];
  "plugin:dialog|open": [
    { options: { title?: string; filters?: DialogFilter[]; defaultPath?: string; multiple?: boolean; directory?: boolean } },
    string | string[] | null,
  ];
  "plugin:dialog|save": [{ options: { title?: string; filters?: DialogFilter[]; defaultPath?: string } }, string | null];
}

export type CommandName = keyof CommandMap;
export type CommandArgs<C extends CommandName> = CommandMap[C][0];
export type CommandResult<C extends CommandName> = CommandMap[C][1];

type ArgsParam<C extends CommandName> = CommandArgs<C> extends NoArgs ? [] : [args: CommandArgs<C>];

/** Calls a command; rejects with the back end's error text (a string). */
export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandResult<C>> {
  return shellInvoke<CommandResult<C>>(cmd, (args[0] ?? {}) as Record<string, unknown>);
}

/** Event name -> payload. */
export interface EventMap {
  "launch:progress": LaunchProgress;
  /** The crash text. */
  "launch:error": string;
  /** A game this launcher started has ended (after its "launch:error", if it crashed). */
  "launch:exit": { pid: number };
  /** A sign-in step text. */
  "auth-progress": string;
  /** The shell's word on the window: it is the active window; it is shown (not minimised or hidden). */
  "window:state": { focused: boolean; visible: boolean };
}

export type EventName = keyof EventMap;

/** Subscribes to a back-end event; resolves to the function that ends the subscription. */
export function listen<E extends EventName>(
  event: E,
  handler: (event: ShellEvent<EventMap[E]>) => void,
): Promise<UnlistenFn> {
  return shellListen<EventMap[E]>(event, handler);
}

/** The text of a rejection: the back end rejects with its error text, other failures are stringified. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export type { UnlistenFn, ShellEvent };
