// Accounts and the running sign-in.
import { create } from "zustand";
import { invoke } from "../lib/api";
import type { Account, AuthResult, MsTokenResponse } from "../lib/types";

export interface LoginFlow {
  userCode: string;
  verificationUri: string;
  deviceCode: string;
}

export const AUTH_STAGE_XBOX = "Authenticating with Xbox Live...";

export interface AuthState {
  accounts: Account[];
  /** True while a sign-in is being started. */
  isLoading: boolean;
  /** Status text while the sign-in is being completed. */
  authStage: string | null;
  loginFlow: LoginFlow | null;

  loadAccounts: () => Promise<void>;
  startLogin: () => Promise<void>;
  /** The token record once the user has finished, else null (also when no sign-in runs or it was replaced meanwhile). */
  pollLogin: () => Promise<MsTokenResponse | null>;
  completeLogin: (tokens: MsTokenResponse) => Promise<AuthResult>;
  removeAccount: (uuid: string) => Promise<void>;
  setActiveAccount: (uuid: string) => Promise<void>;
  cancelLogin: () => void;
  getActiveAccount: () => Account | null;
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  accounts: [],
  isLoading: false,
  authStage: null,
  loginFlow: null,

  loadAccounts: async () => {
    const accounts = await invoke("get_accounts");
    set({ accounts });
  },

  startLogin: async () => {
    set({ isLoading: true, authStage: null });
    try {
      const code = await invoke("ms_auth_start");
      set({
        loginFlow: { userCode: code.user_code, verificationUri: code.verification_uri, deviceCode: code.device_code },
        isLoading: false,
      });
    } catch (error) {
      set({ isLoading: false });
      throw error;
    }
  },

  pollLogin: async () => {
    const flow = get().loginFlow;
    if (!flow) return null;
    const tokens = await invoke("ms_auth_poll", { deviceCode: flow.deviceCode });
    // An answer for a sign-in that was cancelled or replaced while the poll ran belongs to nobody.
    if (get().loginFlow !== flow) return null;
    return tokens;
  },

  completeLogin: async (tokens) => {
    const flow = get().loginFlow;
    set({ authStage: AUTH_STAGE_XBOX });
    // Only the sign-in this completion belongs to is closed: a newer one started meanwhile stays.
    const finish = () => {
      if (get().loginFlow === flow) set({ loginFlow: null, authStage: null });
    };
    let result: AuthResult;
    try {
      result = await invoke("ms_auth_complete", {
        accessToken: tokens.access_token,
        refreshToken: tokens.refresh_token ?? "",
      });
    } catch (error) {
      finish();
      throw error;
    }
    finish();
    await get().loadAccounts();
    return result;
  },

  removeAccount: async (uuid) => {
    await invoke("remove_account", { uuid });
    await get().loadAccounts();
  },

  setActiveAccount: async (uuid) => {
    await invoke("set_active_account", { uuid });
    await get().loadAccounts();
  },

  cancelLogin: () => set({ loginFlow: null, authStage: null }),

  getActiveAccount: () => get().accounts.find((account) => account.is_active) ?? null,
}));
