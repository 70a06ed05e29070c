import { ChevronLeft, ChevronRight, CalendarDays } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { IconButton } from "./Button";
import { use_field_control } from "./Field";
import { Popover, PopoverContent, PopoverTrigger } from "./Popover";
import "./ui.css";

const texts = {
  choose: { zh: "选择日期", en: "Choose a date" },
  previous: { zh: "上个月", en: "Previous month" },
  next: { zh: "下个月", en: "Next month" },
  placeholder: { zh: "年-月-日", en: "YYYY-MM-DD" },
};

// A calendar day as "YYYY-MM-DD", the form deadlines are stored in.
export function iso_day(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, "0")}-${String(month + 1).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

// The day a calendar opens on: the chosen day, else today.
function opening_day(value: string): Date {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (match !== null) {
    const day = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
    if (!Number.isNaN(day.getTime())) return day;
  }
  const today = new Date();
  return new Date(today.getFullYear(), today.getMonth(), today.getDate());
}

// The day a key moves to from `day` in the calendar's grid, or null for a
// key the grid does not take: the arrows by a day or a week, Home and End to
// the week's ends (Monday first), Page Up and Page Down by a month.
export function day_after_key(day: Date, key: string): Date | null {
  const [year, month, date] = [day.getFullYear(), day.getMonth(), day.getDate()];
  const weekday = (day.getDay() + 6) % 7;
  const by_month = (step: number) => {
    const last = new Date(year, month + step + 1, 0).getDate();
    return new Date(year, month + step, Math.min(date, last));
  };
  switch (key) {
    case "ArrowLeft": return new Date(year, month, date - 1);
    case "ArrowRight": return new Date(year, month, date + 1);
    case "ArrowUp": return new Date(year, month, date - 7);
    case "ArrowDown": return new Date(year, month, date + 7);
    case "Home": return new Date(year, month, date - weekday);
    case "End": return new Date(year, month, date + 6 - weekday);
    case "PageUp": return by_month(-1);
    case "PageDown": return by_month(1);
    default: return null;
  }
}

const iso_of = (day: Date) => iso_day(day.getFullYear(), day.getMonth(), day.getDate());

// The weeks of a month, Monday first, blanks as null.
export function month_weeks(year: number, month: number): (number | null)[][] {
  const first = (new Date(year, month, 1).getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const cells = [...Array<null>(first).fill(null), ...Array.from({ length: days }, (_, index) => index + 1)];
  const weeks: (number | null)[][] = [];
  for (let start = 0; start < cells.length; start += 7) weeks.push(cells.slice(start, start + 7));
  return weeks;
}

interface Props {
  readonly name?: string;
  // "YYYY-MM-DD" or "".
  readonly value: string;
  // The last day that may be chosen.
  readonly max?: string;
  readonly onChange: (value: string) => void;
  readonly id?: string;
}

// A day: typed as "YYYY-MM-DD" or picked from a calendar whose month and
// weekday names follow the page's language. What is typed stays as typed,
// so the form's own check can refuse an impossible date.
//   <Field label={pick(T.deadline)}><DateInput name="deadline" value={deadline} onChange={set_deadline} /></Field>
export function DateInput({ name, value, max, onChange, id }: Props) {
  const { pick_text: pick, language } = use_language();
  const field = use_field_control(id);
  const [open, set_open] = useState(false);
  // The day that holds the grid's one Tab stop; its month is the one shown.
  const [focused, set_focused] = useState(() => opening_day(value));
  const shown = { year: focused.getFullYear(), month: focused.getMonth() };
  const grid = useRef<HTMLTableElement>(null);
  const moved = useRef(false);
  const locale = language === "zh" ? "zh-CN" : "en";
  const month_name = new Intl.DateTimeFormat(locale, { year: "numeric", month: "long" }).format(new Date(shown.year, shown.month, 1));
  const weekday = new Intl.DateTimeFormat(locale, { weekday: "narrow" });
  const day_name = new Intl.DateTimeFormat(locale, { weekday: "long", year: "numeric", month: "long", day: "numeric" });
  const step = (by: number) => set_focused((day) => day_after_key(day, by < 0 ? "PageUp" : "PageDown")!);
  const focus_day = () => grid.current?.querySelector<HTMLButtonElement>('[tabindex="0"]')?.focus();
  // A key that moved the day moves the focus with it, into the new month too.
  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    focus_day();
  });
  const on_grid_key = (event: KeyboardEvent) => {
    const next = day_after_key(focused, event.key);
    if (next === null) return;
    event.preventDefault();
    moved.current = true;
    set_focused(next);
  };
  const focused_iso = iso_of(focused);
  const beyond = (iso: string) => max !== undefined && max !== "" && iso > max;
  return (
    <span className="ui-date-input">
      <input
        {...field}
        name={name}
        className="ui-control ui-text-input"
        value={value}
        max={max}
        placeholder={pick(texts.placeholder)}
        inputMode="numeric"
        onChange={(event) => onChange(event.target.value)}
      />
      <Popover open={open} onOpenChange={(next) => {
        if (next) set_focused(opening_day(value));
        set_open(next);
      }}>
        <PopoverTrigger asChild>
          <IconButton label={pick(texts.choose)} icon={<CalendarDays size={16} aria-hidden="true" />} variant="secondary" />
        </PopoverTrigger>
        <PopoverContent className="ui-calendar" align="end" aria-label={pick(texts.choose)} onOpenAutoFocus={(event) => {
          // The calendar opens on its day, as a date picker's grid does.
          event.preventDefault();
          focus_day();
        }}>
          <div className="ui-calendar-header">
            <IconButton size="sm" label={pick(texts.previous)} icon={<ChevronLeft size={14} aria-hidden="true" />} onClick={() => step(-1)} />
            <span className="ui-calendar-month" aria-live="polite">{month_name}</span>
            <IconButton size="sm" label={pick(texts.next)} icon={<ChevronRight size={14} aria-hidden="true" />} onClick={() => step(1)} />
          </div>
          <table ref={grid} className="ui-calendar-grid" role="grid" aria-label={month_name} onKeyDown={on_grid_key}>
            <thead>
              <tr>
                {[0, 1, 2, 3, 4, 5, 6].map((offset) => {
                  // 2024-01-01 was a Monday.
                  const day = new Date(2024, 0, 1 + offset);
                  return (
                    <th key={offset} scope="col" abbr={new Intl.DateTimeFormat(locale, { weekday: "long" }).format(day)}>
                      {weekday.format(day)}
                    </th>
                  );
                })}
              </tr>
            </thead>
            <tbody>
              {month_weeks(shown.year, shown.month).map((week, row) => (
                <tr key={row}>
                  {week.map((day, column) => {
                    if (day === null) return <td key={column} />;
                    const iso = iso_day(shown.year, shown.month, day);
                    return (
                      <td key={column}>
                        <button
                          type="button"
                          className="ui-calendar-day"
                          aria-label={day_name.format(new Date(shown.year, shown.month, day))}
                          aria-pressed={iso === value}
                          tabIndex={iso === focused_iso ? 0 : -1}
                          // A day past the last one stays in the grid's keyboard path.
                          aria-disabled={beyond(iso) ? true : undefined}
                          onClick={() => {
                            if (beyond(iso)) return;
                            onChange(iso);
                            set_open(false);
                          }}
                        >
                          {day}
                        </button>
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
        </PopoverContent>
      </Popover>
    </span>
  );
}
