import { Fragment } from "react";
import { class_names } from "./class_names";
import "./ui.css";

// A file path that a narrow box breaks after a separator, where a path reads
// best split, and inside a name only when that name alone is wider than a line.
//   <PathText path={storage_path} />
export function PathText({ path, className }: { path: string; className?: string }) {
  const pieces = path.split(/(?<=[/\\])/);
  return (
    <span className={class_names("ui-path", className)}>
      {pieces.map((piece, index) => (
        <Fragment key={index}>
          {index > 0 && <wbr />}
          {piece}
        </Fragment>
      ))}
    </span>
  );
}
