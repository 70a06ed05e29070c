import { use_language } from "../../i18n/LanguageProvider";
import { use_notices, use_run_operations } from "../../store/use_workspace_store";
import { Toast, ToastRegion } from "../ui";

// How long a notice stays unless dismissed earlier (or while the pointer or
// focus rests on it).
export const NOTICE_MILLISECONDS = 8000;

const texts = {
  region: { zh: "通知", en: "Notifications" },
  dismiss: { zh: "关闭", en: "Dismiss" },
};

// The page's short notices, newest last.
export function NoticeToasts() {
  const list = use_notices();
  const { notices } = use_run_operations();
  const { pick_text: pick } = use_language();
  return (
    <ToastRegion label={pick(texts.region)}>
      {list.map((notice) => (
        <Toast
          key={notice.id}
          className="notice-toast"
          text={notice.text}
          kind={notice.kind}
          action={notice.action}
          dismissLabel={pick(texts.dismiss)}
          duration={NOTICE_MILLISECONDS}
          onDismiss={() => notices.dismiss(notice.id)}
        />
      ))}
    </ToastRegion>
  );
}
