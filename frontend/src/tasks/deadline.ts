// Deadlines are calendar dates written YYYY-MM-DD; compared as text.

// A real date: read as midnight UTC it prints back as the very same text
// (so 2024-02-30 and 2024-2-3 are not dates).
export function is_calendar_date(text: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const time = new Date(`${text}T00:00:00.000Z`);
  return !Number.isNaN(time.getTime()) && time.toISOString().slice(0, 10) === text;
}
