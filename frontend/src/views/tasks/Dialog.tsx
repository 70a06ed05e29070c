import { useEffect, useId, useRef, type ReactNode } from "react";

interface Props {
  readonly title: string;
  readonly description?: string;
  readonly className?: string;
  readonly onClose: () => void;
  readonly children: ReactNode;
}

// A modal dialog: a labelled box over a dimmed page, closed by Escape; the
// focus moves into it when it opens and goes back where it was when it closes.
export function Dialog({ title, description, className, onClose, children }: Props) {
  const title_id = useId();
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const first = box.current?.querySelector<HTMLElement>("input, textarea, select, button:not([disabled])");
    (first ?? box.current)?.focus();
    return () => before?.focus();
  }, []);
  return (
    <div className="dialog-backdrop">
      <div
        ref={box}
        className={["dialog", className].filter(Boolean).join(" ")}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title_id}
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          event.stopPropagation();
          close.current();
        }}
      >
        <h2 id={title_id} className="dialog-title">{title}</h2>
        {description !== undefined && <p className="dialog-description">{description}</p>}
        {children}
      </div>
    </div>
  );
}
