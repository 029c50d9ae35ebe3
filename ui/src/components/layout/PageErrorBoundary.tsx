// Keeps the frame alive when the shown page throws while it renders (an
// outside answer of a shape nobody expected, say): the page's place shows what
// went wrong and a way back, while the title bar, the sidebar and navigation
// go on working. The page starts afresh on "Back" and when the route changes.
// React catches render errors only in a class component.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { FailureBox } from "../ui/FailureBox";

export interface PageErrorBoundaryProps {
  /** Changes with every navigation; a new one clears a caught error. */
  resetKey: string;
  children: ReactNode;
}

interface State {
  error: string | null;
  /** The resetKey the error was caught under. */
  caughtAt: string | null;
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export class PageErrorBoundary extends Component<PageErrorBoundaryProps, State> {
  state: State = { error: null, caughtAt: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: describe(error) };
  }

  static getDerivedStateFromProps(props: PageErrorBoundaryProps, state: State): Partial<State> | null {
    if (state.error === null) return null;
    if (state.caughtAt === null) return { caughtAt: props.resetKey };
    return props.resetKey !== state.caughtAt ? { error: null, caughtAt: null } : null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("[Page] The page failed to render:", error, info.componentStack);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <FailureBox
        title="This page could not be shown"
        text={this.state.error}
        testId="page-error"
        outlined={false}
        action={
          <button
            type="button"
            className="glass-btn"
            data-testid="page-error-back"
            onClick={() => this.setState({ error: null, caughtAt: null })}
          >
            Back
          </button>
        }
      />
    );
  }
}
