import { act, fireEvent, screen } from "@testing-library/react";
import { useNavigate } from "react-router";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { AccountsPage } from "./AccountsPage";
import { useAuthStore } from "../stores/useAuthStore";
import { account, deferred } from "../test/testRecords";
import type { Account, AuthResult, MsTokenResponse } from "../lib/types";
import { renderPage } from "../test/renderPage";

const NOT_OWNED = "This Microsoft account does not own Minecraft. Please purchase the game first.";
const TOKENS: MsTokenResponse = { access_token: "MSACCESS", refresh_token: null, token_type: "bearer", expires_in: 3600 };

let shell: FakeShell;
let stored: Account[];
let codes: number;

/** A back end with `accounts` stored and a sign-in whose poll answers come from `pollAnswers` (the last repeats). */
function backend(accounts: Account[], pollAnswers: (() => MsTokenResponse | null | Promise<MsTokenResponse | null>)[] = [() => null]) {
  stored = accounts;
  codes = 0;
  shell.handle("get_accounts", () => stored);
  shell.handle("ms_auth_start", () => {
    codes++;
    return {
      user_code: `CODE${codes}`,
      device_code: `DEVICE${codes}`,
      verification_uri: "https://microsoft.com/link",
      expires_in: 900,
      interval: 5,
      message: "",
    };
  });
  let poll = 0;
  shell.handle("ms_auth_poll", () => pollAnswers[Math.min(poll++, pollAnswers.length - 1)]());
  shell.handle("ms_auth_complete", () => {
    shell.emit("auth-progress", "Xbox Live...");
    shell.emit("auth-progress", "Done!");
    stored = [...stored.map((a) => ({ ...a, is_active: false })), account("new-uuid-123456789", true, "Steve_Fenro")];
    return { uuid: "new-uuid-123456789", username: "Steve_Fenro", skin_url: null, access_token: "", refresh_token: "" };
  });
  shell.handle("set_active_account", (args) => {
    stored = stored.map((a) => ({ ...a, is_active: a.uuid === args.uuid }));
    return null;
  });
  shell.handle("remove_account", (args) => {
    stored = stored.filter((a) => a.uuid !== args.uuid);
    if (stored.length > 0 && !stored.some((a) => a.is_active)) stored[0] = { ...stored[0], is_active: true };
    return null;
  });
  shell.handle("plugin:shell|open", () => null);
}

function Elsewhere() {
  const navigate = useNavigate();
  return <button onClick={() => navigate("/accounts")}>back</button>;
}

function LeaveButton() {
  const navigate = useNavigate();
  return <button onClick={() => navigate("/")}>leave</button>;
}

function renderAccounts() {
  return renderPage(
    <>
      <AccountsPage />
      <LeaveButton />
    </>,
    { path: "/accounts", elsewhere: { "/": <Elsewhere /> } },
  );
}

/** Lets timers up to `ms` fire and every answer settle. */
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const status = () => screen.getByTestId("sign-in-status").textContent;
const polls = () => shell.callsOf("ms_auth_poll").length;

async function startSignIn() {
  fireEvent.click(screen.getByTestId("add-account"));
  await advance(0);
}

beforeAll(async () => {
  // The opener module loads lazily; loaded once here, its import settles without real waiting.
  await import("../shell/opener");
});
beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  shell = installFakeShell();
  localStorage.setItem("fenro-locale", "en");
  useAuthStore.setState({ accounts: [], loginFlow: null, authStage: null, isLoading: false });
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the list", () => {
  it("shows the empty card without accounts", async () => {
    backend([]);
    renderAccounts();
    await advance(0);
    expect(screen.getByTestId("no-accounts")).toHaveTextContent("No accounts added yet");
    expect(screen.getByTestId("no-accounts")).toHaveTextContent('Click "Add Account" to login with Microsoft');
  });

  it("marks the active account and shows the first 8 characters of each uuid", async () => {
    backend([account("abcdefghijkl", false, "Alex"), account("0123456789abcdef0123", true, "Steve")]);
    renderAccounts();
    await advance(0);
    const rows = screen.getAllByTestId("account-row");
    expect(rows.map((r) => r.dataset.active)).toEqual(["false", "true"]);
    expect(rows[0]).toHaveTextContent("abcdefgh...");
    expect(rows[0]).not.toHaveTextContent("abcdefghi");
    expect(rows[1]).toHaveTextContent("01234567...");
    expect(screen.getAllByTestId("account-active")).toHaveLength(1);
    expect(rows[1]).toHaveTextContent("Active");
    expect(rows[0].querySelector("img")?.getAttribute("src")).toBe(
      "https://crafatar.com/avatars/abcdefghijkl?size=48&overlay",
    );
  });

  it("a card click makes its account active; the trash button removes it without reaching the card", async () => {
    backend([account("aaaa", true, "Alex"), account("bbbb", false, "Steve")]);
    renderAccounts();
    await advance(0);
    fireEvent.click(screen.getAllByTestId("account-row")[1]);
    await advance(0);
    expect(shell.callsOf("set_active_account").map((c) => c.args)).toEqual([{ uuid: "bbbb" }]);
    expect(screen.getAllByTestId("account-row").map((r) => r.dataset.active)).toEqual(["false", "true"]);

    fireEvent.click(screen.getAllByTestId("account-remove")[1]);
    await advance(0);
    expect(shell.callsOf("remove_account").map((c) => c.args)).toEqual([{ uuid: "bbbb" }]);
    expect(shell.callsOf("set_active_account")).toHaveLength(1);
    expect(screen.getAllByTestId("account-row").map((r) => [r.dataset.uuid, r.dataset.active])).toEqual([
      ["aaaa", "true"],
    ]);
  });

  it("a failed switch or removal leaves the list as it was and shows nothing", async () => {
    backend([account("aaaa", true), account("bbbb", false)]);
    shell.handle("set_active_account", () => Promise.reject("Account not found"));
    shell.handle("remove_account", () => Promise.reject("Write error: denied"));
    renderAccounts();
    await advance(0);
    fireEvent.click(screen.getAllByTestId("account-row")[1]);
    fireEvent.click(screen.getAllByTestId("account-remove")[0]);
    await advance(0);
    expect(screen.getAllByTestId("account-row").map((r) => r.dataset.active)).toEqual(["true", "false"]);
    expect(screen.queryByTestId("login-error")).toBeNull();
  });
});

describe("the sign-in", () => {
  it("shows the code, opens the page through the shell, polls every 5,000 ms, shows each step and ends active", async () => {
    backend([account("aaaa", true, "Alex")], [() => null, () => null, () => TOKENS]);
    renderAccounts();
    await advance(0);
    await startSignIn();
    expect(screen.getByTestId("user-code")).toHaveTextContent("CODE1");
    expect(status()).toBe("Waiting for authorization...");
    expect(screen.getByTestId("add-account")).toBeDisabled();

    fireEvent.click(screen.getByTestId("open-sign-in-page"));
    await advance(0);
    expect(shell.callsOf("plugin:shell|open").map((c) => c.args)).toEqual([{ path: "https://microsoft.com/link" }]);

    await advance(4999);
    expect(polls()).toBe(0);
    await advance(1);
    expect(shell.callsOf("ms_auth_poll").map((c) => c.args)).toEqual([{ deviceCode: "DEVICE1" }]);
    await advance(5000);
    expect(polls()).toBe(2);
    expect(screen.getByTestId("sign-in-dialog")).toBeInTheDocument();

    const completion = deferred<void>();
    shell.handle("ms_auth_complete", async () => {
      shell.emit("auth-progress", "Xbox Live...");
      await completion.promise;
      stored = [account("aaaa", false, "Alex"), account("new-uuid-123456789", true, "Steve_Fenro")];
      return { uuid: "new-uuid-123456789", username: "Steve_Fenro", skin_url: null, access_token: "", refresh_token: "" };
    });
    await advance(5000);
    expect(polls()).toBe(3);
    expect(shell.callsOf("ms_auth_complete").map((c) => c.args)).toEqual([{ accessToken: "MSACCESS", refreshToken: "" }]);
    expect(status()).toBe("Xbox Live...");
    act(() => shell.emit("auth-progress", "XSTS Authorization..."));
    await advance(0);
    expect(status()).toBe("XSTS Authorization...");

    completion.resolve();
    await advance(0);
    expect(screen.queryByTestId("sign-in-dialog")).toBeNull();
    expect(screen.getAllByTestId("account-row").map((r) => [r.dataset.uuid, r.dataset.active])).toEqual([
      ["aaaa", "false"],
      ["new-uuid-123456789", "true"],
    ]);
    await advance(20000);
    expect(polls()).toBe(3);
    expect(screen.getByTestId("add-account")).toBeEnabled();
  });

  it("shows the store's stage while the chain starts, and a second sign-in starts with the waiting text", async () => {
    backend([], [() => TOKENS]);
    renderAccounts();
    await advance(0);
    await startSignIn();
    const completion = deferred<AuthResult>();
    shell.handle("ms_auth_complete", () => completion.promise);
    await advance(5000);
    expect(status()).toBe("Authenticating with Xbox Live...");
    act(() => shell.emit("auth-progress", "Done!"));
    await advance(0);
    expect(status()).toBe("Done!");
    completion.resolve({ uuid: "x", username: "x", skin_url: null, access_token: "", refresh_token: "" });
    await advance(0);
    expect(screen.queryByTestId("sign-in-dialog")).toBeNull();

    await startSignIn();
    expect(screen.getByTestId("user-code")).toHaveTextContent("CODE2");
    expect(status()).toBe("Waiting for authorization...");
  });

  it("a failed device-code request shows its error and no dialog", async () => {
    backend([]);
    shell.handle("ms_auth_start", () => Promise.reject("Microsoft returned HTTP 400: bad client"));
    renderAccounts();
    await advance(0);
    await startSignIn();
    expect(screen.getByTestId("login-error")).toHaveTextContent("Login failed");
    expect(screen.getByTestId("login-error-text")).toHaveTextContent("Microsoft returned HTTP 400: bad client");
    expect(screen.queryByTestId("sign-in-dialog")).toBeNull();
    expect(screen.getByTestId("add-account")).toBeEnabled();
    fireEvent.click(screen.getByLabelText("Dismiss"));
    expect(screen.queryByTestId("login-error")).toBeNull();
  });

  it.each([
    ["Login expired. Please try again.", true],
    ['Auth error: invalid_grant - Some("The code has already been used")', false],
  ])("a failed poll %j closes the dialog and stops polling (error shown: %s)", async (text, shown) => {
    backend([], [() => null, () => Promise.reject(text)]);
    renderAccounts();
    await advance(0);
    await startSignIn();
    await advance(10000);
    expect(polls()).toBe(2);
    expect(screen.queryByTestId("sign-in-dialog")).toBeNull();
    if (shown) expect(screen.getByTestId("login-error-text")).toHaveTextContent(text);
    else expect(screen.queryByTestId("login-error")).toBeNull();
    await advance(20000);
    expect(polls()).toBe(2);
    expect(screen.getByTestId("add-account")).toBeEnabled();
  });

  it("a failed chain closes the dialog and shows its error", async () => {
    backend([], [() => TOKENS]);
    shell.handle("ms_auth_complete", () => Promise.reject(NOT_OWNED));
    renderAccounts();
    await advance(0);
    await startSignIn();
    await advance(5000);
    expect(screen.queryByTestId("sign-in-dialog")).toBeNull();
    expect(screen.getByTestId("login-error-text")).toHaveTextContent(NOT_OWNED);
    expect(screen.getByTestId("no-accounts")).toBeInTheDocument();
  });

  it("Escape cancels: polling stops and Add Account is enabled again", async () => {
    backend([]);
    renderAccounts();
    await advance(0);
    await startSignIn();
    await advance(5000);
    fireEvent.keyDown(document, { key: "Escape" });
    await advance(0);
    expect(screen.queryByTestId("sign-in-dialog")).toBeNull();
    expect(useAuthStore.getState().loginFlow).toBeNull();
    await advance(30000);
    expect(polls()).toBe(1);
    expect(screen.getByTestId("add-account")).toBeEnabled();
  });

  it("a cancelled sign-in's poll and completion cannot touch the next one", async () => {
    backend([], [() => TOKENS]);
    const poll = deferred<MsTokenResponse | null>();
    shell.handle("ms_auth_poll", () => poll.promise);
    renderAccounts();
    await advance(0);
    await startSignIn();
    await advance(5000); // poll of CODE1 in flight
    fireEvent.click(screen.getByTestId("cancel-sign-in"));
    await startSignIn();
    poll.reject("Login expired. Please try again.");
    await advance(0);
    expect(screen.getByTestId("user-code")).toHaveTextContent("CODE2");
    expect(screen.queryByTestId("login-error")).toBeNull();

    // The second one's completion fails after the user cancelled it and started a third.
    shell.handle("ms_auth_poll", () => TOKENS);
    const completion = deferred<AuthResult>();
    shell.handle("ms_auth_complete", () => {
      shell.emit("auth-progress", "Xbox Live...");
      return completion.promise;
    });
    await advance(5000);
    expect(shell.callsOf("ms_auth_poll").at(-1)?.args).toEqual({ deviceCode: "DEVICE2" });
    fireEvent.click(screen.getByTestId("cancel-sign-in"));
    shell.handle("ms_auth_poll", () => null);
    await startSignIn();
    act(() => shell.emit("auth-progress", "XSTS Authorization..."));
    completion.reject(NOT_OWNED);
    await advance(0);
    expect(screen.getByTestId("user-code")).toHaveTextContent("CODE3");
    expect(status()).toBe("Waiting for authorization...");
    expect(screen.queryByTestId("login-error")).toBeNull();
    await advance(5000);
    expect(shell.callsOf("ms_auth_poll").at(-1)?.args).toEqual({ deviceCode: "DEVICE3" });
  });

  it("leaving the page stops polling; coming back shows the dialog and polls 5,000 ms later", async () => {
    backend([]);
    renderAccounts();
    await advance(0);
    await startSignIn();
    await advance(5000);
    fireEvent.click(screen.getByText("leave"));
    await advance(20000);
    expect(polls()).toBe(1);
    fireEvent.click(screen.getByText("back"));
    await advance(0);
    expect(screen.getByTestId("user-code")).toHaveTextContent("CODE1");
    await advance(4999);
    expect(polls()).toBe(1);
    await advance(1);
    expect(polls()).toBe(2);
  });

  it("the copy mark shows only after the clipboard took the code, for 2,000 ms", async () => {
    backend([]);
    const writeText = vi.fn((_text: string): Promise<void> => Promise.reject(new Error("denied")));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderAccounts();
    await advance(0);
    await startSignIn();
    fireEvent.click(screen.getByTestId("copy-code"));
    await advance(0);
    expect(screen.getByTestId("copy-code").dataset.copied).toBe("false");
    writeText.mockImplementation(() => Promise.resolve());
    fireEvent.click(screen.getByTestId("copy-code"));
    await advance(0);
    expect(writeText).toHaveBeenLastCalledWith("CODE1");
    expect(screen.getByTestId("copy-code").dataset.copied).toBe("true");
    await advance(2000);
    expect(screen.getByTestId("copy-code").dataset.copied).toBe("false");
  });

  it("shows the German texts", async () => {
    localStorage.setItem("fenro-locale", "de");
    backend([]);
    renderAccounts();
    await advance(0);
    expect(screen.getByText("Konten")).toBeInTheDocument();
    await startSignIn();
    expect(status()).toBe("Warte auf Autorisierung...");
    expect(screen.getByTestId("open-sign-in-page")).toHaveTextContent("https://microsoft.com/link öffnen");
  });
});
