import { useId, type ReactNode } from "react";
import { class_names } from "../ui";

// One category's section: its heading and lead line above what it holds.
export function SettingsSection({ className, title, lead, children }: { className?: string; title: string; lead?: string; children?: ReactNode }) {
  const heading = useId();
  return (
    <section className={class_names("settings-section", className)} aria-labelledby={heading}>
      <header className="settings-section-header">
        <h2 id={heading}>{title}</h2>
        {lead !== undefined && <p>{lead}</p>}
      </header>
      {children}
    </section>
  );
}
