import type { ReactNode } from "react";
import { class_names } from "../ui";

// A table of records that scrolls sideways when narrow; a column named by
// `hidden` is named for screen readers only (a column of buttons).
export function SettingsTable({ className, columns, children }: {
  className?: string; columns: readonly (string | { hidden: string })[]; children: ReactNode;
}) {
  return (
    <div className="settings-table-scroll">
      <table className={class_names("settings-table", className)}>
        <thead>
          <tr>
            {columns.map((column) => typeof column === "string"
              ? <th key={column}>{column}</th>
              : <th key={column.hidden}><span className="ui-visually-hidden">{column.hidden}</span></th>)}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}
