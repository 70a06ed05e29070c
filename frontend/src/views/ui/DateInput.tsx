import { ChevronLeft, ChevronRight, CalendarDays } from "lucide-react";
import { useState } from "react";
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

// The month a calendar opens on: the chosen day's, else today's.
function opening_month(value: string): { year: number; month: number } {
  const match = /^(\d{4})-(\d{2})-\d{2}$/.exec(value);
  if (match !== null) return { year: Number(match[1]), month: Number(match[2]) - 1 };
  const today = new Date();
  return { year: today.getFullYear(), month: today.getMonth() };
}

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
  const [shown, set_shown] = useState(() => opening_month(value));
  const locale = language === "zh" ? "zh-CN" : "en";
  const month_name = new Intl.DateTimeFormat(locale, { year: "numeric", month: "long" }).format(new Date(shown.year, shown.month, 1));
  const weekday = new Intl.DateTimeFormat(locale, { weekday: "narrow" });
  const step = (by: number) => set_shown(({ year, month }) => ({ year: year + Math.floor((month + by) / 12), month: (month + by + 12) % 12 }));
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
        if (next) set_shown(opening_month(value));
        set_open(next);
      }}>
        <PopoverTrigger asChild>
          <IconButton label={pick(texts.choose)} icon={<CalendarDays size={16} aria-hidden="true" />} variant="secondary" />
        </PopoverTrigger>
        <PopoverContent className="ui-calendar" align="end" aria-label={pick(texts.choose)}>
          <div className="ui-calendar-header">
            <IconButton size="sm" label={pick(texts.previous)} icon={<ChevronLeft size={14} aria-hidden="true" />} onClick={() => step(-1)} />
            <span className="ui-calendar-month" aria-live="polite">{month_name}</span>
            <IconButton size="sm" label={pick(texts.next)} icon={<ChevronRight size={14} aria-hidden="true" />} onClick={() => step(1)} />
          </div>
          <table className="ui-calendar-grid" role="grid" aria-label={month_name}>
            <thead>
              <tr>
                {[0, 1, 2, 3, 4, 5, 6].map((offset) => (
                  // 2024-01-01 was a Monday.
                  <th key={offset} scope="col">{weekday.format(new Date(2024, 0, 1 + offset))}</th>
                ))}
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
                          aria-pressed={iso === value}
                          disabled={max !== undefined && max !== "" && iso > max}
                          onClick={() => {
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
