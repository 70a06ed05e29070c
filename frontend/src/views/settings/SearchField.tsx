import { SearchIcon, TextInput } from "../ui";

// A search box named by its placeholder.
export function SearchField({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <div className="settings-search">
      <SearchIcon aria-hidden="true" size={14} />
      <TextInput type="search" aria-label={label} placeholder={label} value={value} onChange={(event) => onChange(event.target.value)} />
    </div>
  );
}
