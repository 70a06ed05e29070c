import { useEffect } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { use_notices, use_run_operations } from "../../store/use_workspace_store";
import "./notices.css";

// How long a notice stays unless dismissed earlier.
export const NOTICE_MILLISECONDS = 8000;

function Toast({ id, text }: { id: number; text: string }) {
  const { notices } = use_run_operations();
  const { pick_text: pick } = useLanguage();
  useEffect(() => {
    const timer = setTimeout(() => notices.dismiss(id), NOTICE_MILLISECONDS);
    return () => clearTimeout(timer);
  }, [notices, id]);
  return (
    <li className="notice-toast">
      <span className="notice-text">{text}</span>
      <button type="button" className="notice-dismiss" onClick={() => notices.dismiss(id)}>
        {pick({ zh: "关闭", en: "Dismiss" })}
      </button>
    </li>
  );
}

// The page's short notices, newest last, in one live region.
export function NoticeToasts() {
  const list = use_notices();
  return (
    <ol className="notice-toasts" role="status" aria-live="polite">
      {list.map((notice) => <Toast key={notice.id} id={notice.id} text={notice.text} />)}
    </ol>
  );
}
