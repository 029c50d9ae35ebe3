import "@testing-library/jest-dom/vitest";
import { vi } from "vitest";

// The stores go back to their first state after every test (__mocks__/zustand.ts).
vi.mock("zustand");
