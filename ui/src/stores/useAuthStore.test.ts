import type { AuthResult, DeviceCodeResponse, MsTokenResponse } from "../lib/types";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { AUTH_STAGE_XBOX, useAuthStore } from "./useAuthStore";
import { account, deferred } from "../test/testRecords";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  useAuthStore.setState({ accounts: [], isLoading: false, authStage: null, loginFlow: null });
});
afterEach(() => shell.uninstall());

const deviceCode = (code: string) => ({
  user_code: `U-${code}`,
  device_code: code,
  verification_uri: "https://login.test/device",
  expires_in: 900,
  interval: 5,
  message: null,
});
const tokens = (refresh: string | null) => ({ access_token: "ms-at", refresh_token: refresh, token_type: "bearer", expires_in: 3600 });

describe("useAuthStore", () => {
  it("loads the list and finds the first active account", async () => {
    shell.handle("get_accounts", () => [account("a", false), account("b", true), account("c", true)]);
    await useAuthStore.getState().loadAccounts();
    expect(useAuthStore.getState().accounts.map((a) => a.uuid)).toEqual(["a", "b", "c"]);
    expect(useAuthStore.getState().getActiveAccount()?.uuid).toBe("b");
    shell.handle("get_accounts", () => [account("a", false)]);
    await useAuthStore.getState().loadAccounts();
    expect(useAuthStore.getState().getActiveAccount()).toBeNull();
  });

  it("keeps the list when loading fails", async () => {
    useAuthStore.setState({ accounts: [account("a", true)] });
    shell.handle("get_accounts", () => {
      throw new Error("boom");
    });
    await expect(useAuthStore.getState().loadAccounts()).rejects.toBe("boom");
    expect(useAuthStore.getState().accounts).toHaveLength(1);
  });

  it("startLogin publishes the flow and clears the loading flag; a failure clears it too", async () => {
    const answer = deferred<DeviceCodeResponse>();
    shell.handle("ms_auth_start", () => answer.promise);
    useAuthStore.setState({ authStage: "old" });
    const started = useAuthStore.getState().startLogin();
    expect(useAuthStore.getState()).toMatchObject({ isLoading: true, authStage: null });
    answer.resolve(deviceCode("dc1"));
    await started;
    expect(useAuthStore.getState()).toMatchObject({
      isLoading: false,
      loginFlow: { userCode: "U-dc1", verificationUri: "https://login.test/device", deviceCode: "dc1" },
    });

    shell.handle("ms_auth_start", () => {
      throw new Error("Microsoft returned HTTP 500: x");
    });
    await expect(useAuthStore.getState().startLogin()).rejects.toBe("Microsoft returned HTTP 500: x");
    expect(useAuthStore.getState().isLoading).toBe(false);
  });

  it("pollLogin sends nothing without a flow, and the flow's device code with one", async () => {
    shell.handle("ms_auth_poll", () => null);
    expect(await useAuthStore.getState().pollLogin()).toBeNull();
    expect(shell.callsOf("ms_auth_poll")).toHaveLength(0);

    useAuthStore.setState({ loginFlow: { userCode: "U", verificationUri: "v", deviceCode: "dc1" } });
    expect(await useAuthStore.getState().pollLogin()).toBeNull();
    shell.handle("ms_auth_poll", () => tokens("r"));
    expect(await useAuthStore.getState().pollLogin()).toEqual(tokens("r"));
    expect(shell.callsOf("ms_auth_poll").map((c) => c.args)).toEqual([{ deviceCode: "dc1" }, { deviceCode: "dc1" }]);

    shell.handle("ms_auth_poll", () => {
      throw new Error("Login expired. Please try again.");
    });
    await expect(useAuthStore.getState().pollLogin()).rejects.toBe("Login expired. Please try again.");
    expect(useAuthStore.getState().loginFlow?.deviceCode).toBe("dc1");
  });

  it("drops a poll answer of a sign-in that was cancelled or replaced while the poll ran", async () => {
    const answer = deferred<MsTokenResponse | null>();
    shell.handle("ms_auth_poll", () => answer.promise);
    useAuthStore.setState({ loginFlow: { userCode: "U", verificationUri: "v", deviceCode: "old" } });
    const poll = useAuthStore.getState().pollLogin();
    useAuthStore.getState().cancelLogin();
    useAuthStore.setState({ loginFlow: { userCode: "U2", verificationUri: "v", deviceCode: "new" } });
    answer.resolve(tokens("r"));
    expect(await poll).toBeNull();
    expect(useAuthStore.getState().loginFlow?.deviceCode).toBe("new");
  });

  it.each([
    ["a refresh token", "r1", "r1"],
    ["a null refresh token", null, ""],
  ])("completeLogin with %s sends the tokens, closes the flow and reloads", async (_name, refresh, sent) => {
    const answer = deferred<AuthResult>();
    shell.handle("ms_auth_complete", () => answer.promise);
    shell.handle("get_accounts", () => [account("u1", true)]);
    useAuthStore.setState({ loginFlow: { userCode: "U", verificationUri: "v", deviceCode: "dc" } });
    const done = useAuthStore.getState().completeLogin(tokens(refresh));
    expect(useAuthStore.getState().authStage).toBe(AUTH_STAGE_XBOX);
    answer.resolve({ uuid: "u1", username: "Steve", skin_url: null, access_token: "mc", refresh_token: sent, xuid: "x" });
    expect((await done).username).toBe("Steve");
    expect(shell.callsOf("ms_auth_complete")[0].args).toEqual({ accessToken: "ms-at", refreshToken: sent });
    expect(useAuthStore.getState()).toMatchObject({ loginFlow: null, authStage: null });
    expect(useAuthStore.getState().accounts.map((a) => a.uuid)).toEqual(["u1"]);
    expect(shell.calls.map((c) => c.cmd)).toEqual(["ms_auth_complete", "get_accounts"]);
  });

  it("completeLogin that fails closes the flow, rejects and does not reload", async () => {
    shell.handle("ms_auth_complete", () => {
      throw new Error("No Xbox user hash found");
    });
    useAuthStore.setState({ loginFlow: { userCode: "U", verificationUri: "v", deviceCode: "dc" } });
    await expect(useAuthStore.getState().completeLogin(tokens("r"))).rejects.toBe("No Xbox user hash found");
    expect(useAuthStore.getState()).toMatchObject({ loginFlow: null, authStage: null });
    expect(shell.callsOf("get_accounts")).toHaveLength(0);
  });

  it("a completion that ends after its sign-in was replaced leaves the new sign-in alone", async () => {
    const answer = deferred<AuthResult>();
    shell.handle("ms_auth_complete", () => answer.promise);
    shell.handle("get_accounts", () => []);
    useAuthStore.setState({ loginFlow: { userCode: "U", verificationUri: "v", deviceCode: "old" } });
    const done = useAuthStore.getState().completeLogin(tokens("r"));
    useAuthStore.getState().cancelLogin();
    useAuthStore.setState({ loginFlow: { userCode: "U2", verificationUri: "v", deviceCode: "new" } });
    answer.reject(new Error("late failure"));
    await expect(done).rejects.toBe("late failure");
    expect(useAuthStore.getState().loginFlow?.deviceCode).toBe("new");
  });

  it.each([
    ["removeAccount", "remove_account"],
    ["setActiveAccount", "set_active_account"],
  ] as const)("%s sends the uuid and reloads only on success", async (action, cmd) => {
    shell.handle(cmd, () => null);
    shell.handle("get_accounts", () => [account("b", true)]);
    await useAuthStore.getState()[action]("a");
    expect(shell.callsOf(cmd)[0].args).toEqual({ uuid: "a" });
    expect(useAuthStore.getState().accounts.map((a) => a.uuid)).toEqual(["b"]);

    shell.handle(cmd, () => {
      throw new Error("Write error: disk full");
    });
    await expect(useAuthStore.getState()[action]("b")).rejects.toBe("Write error: disk full");
    expect(shell.callsOf("get_accounts")).toHaveLength(1);
  });

  it("cancelLogin forgets the flow without a command", () => {
    useAuthStore.setState({ loginFlow: { userCode: "U", verificationUri: "v", deviceCode: "dc" }, authStage: "x" });
    useAuthStore.getState().cancelLogin();
    expect(useAuthStore.getState()).toMatchObject({ loginFlow: null, authStage: null });
    expect(shell.calls).toHaveLength(0);
  });
});
