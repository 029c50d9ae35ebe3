// The test setup puts every store back to its first state after each test;
// these run in order, the second seeing what the first left behind.
import { describe, expect, it } from "vitest";
import { account, profile } from "./testRecords";
import { useAuthStore } from "../stores/useAuthStore";
import { useProfileStore } from "../stores/useProfileStore";

const first = { auth: useAuthStore.getState(), profiles: useProfileStore.getState() };

describe("stores between tests", () => {
  it("a test changes two stores", () => {
    useAuthStore.setState({ accounts: [account("a", true)], authStage: "Xbox Live..." });
    useProfileStore.setState({ profiles: [profile("p")], selectedProfileId: "p" });
    expect(useAuthStore.getState().accounts).toHaveLength(1);
  });

  it("the next one finds both as they were created, actions included", () => {
    expect(useAuthStore.getState()).toEqual(first.auth);
    expect(useProfileStore.getState()).toEqual(first.profiles);
    expect(useAuthStore.getState().loadAccounts).toBe(first.auth.loadAccounts);
  });
});
