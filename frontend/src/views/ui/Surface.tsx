import type { HTMLAttributes, ReactNode } from "react";
import { class_names } from "./class_names";
import "./ui.css";

export type BadgeTone = "neutral" | "accent" | "success" | "warning" | "danger";

// A short label beside a title: a state, a count, a kind.
//   <Badge tone="success">{pick(T.done)}</Badge>
export function Badge({ tone = "neutral", className, ...rest }: HTMLAttributes<HTMLSpanElement> & { tone?: BadgeTone }) {
  return <span {...rest} className={class_names("ui-badge", className)} data-tone={tone} />;
}

// A bordered block on the page's surface: a member, an approval, a result.
//   <Card as="li">…</Card>
export function Card({ as: Tag = "div", className, ...rest }: HTMLAttributes<HTMLElement> & { as?: "div" | "li" | "section" | "article" }) {
  return <Tag {...rest} className={class_names("ui-card", className)} />;
}

interface EmptyProps {
  readonly icon?: ReactNode;
  readonly title: ReactNode;
  readonly children?: ReactNode;
  readonly className?: string;
}

// What a list or pane shows while it has nothing: an icon, one line that
// says so and what to do next.
//   <EmptyState icon={<Inbox />} title={pick(T.no_tasks)}><Button>…</Button></EmptyState>
export function EmptyState({ icon, title, children, className }: EmptyProps) {
  return (
    <div className={class_names("ui-empty-state", className)}>
      {icon !== undefined && <span className="ui-empty-icon" aria-hidden="true">{icon}</span>}
      <p className="ui-empty-title">{title}</p>
      {children}
    </div>
  );
}
