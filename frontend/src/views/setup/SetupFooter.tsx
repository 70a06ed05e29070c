import type { DiscoveredRuntime } from "../../discovery/report";
import { use_language } from "../../i18n/LanguageProvider";
import { ArrowRightIcon, Button, Field, Select } from "../ui";
import { SETUP_TEXTS as T, fill } from "./setup_texts";

interface Props {
  readonly firstRun: boolean;
  // The selected importable runtimes, among which the default is chosen.
  readonly candidates: readonly DiscoveredRuntime[];
  readonly defaultRuntime: string | null;
  readonly onDefault: (id: string | null) => void;
  readonly selectedCount: number;
  // Whether the scan found any runtime: else the way on is configuring by hand.
  readonly importable: boolean;
  readonly disabled: boolean;
  readonly scanning: boolean;
  readonly onLater: () => void;
  readonly onImport: () => void;
  readonly onConfigure: () => void;
}

export function SetupFooter(props: Props) {
  const { firstRun, candidates, defaultRuntime, onDefault, selectedCount, importable, disabled, scanning } = props;
  const { pick_text: pick } = use_language();
  return (
    <footer className="setup-footer">
      <div className="setup-footer-row">
        <Field label={pick(T.default_runtime)} className="setup-default">
          <Select value={defaultRuntime ?? ""} disabled={disabled || candidates.length === 0}
            onChange={(event) => onDefault(event.target.value === "" ? null : event.target.value)}>
            <option value="">{pick(T.keep_default)}</option>
            {candidates.map((runtime) => <option key={runtime.id} value={runtime.id}>{runtime.name}</option>)}
          </Select>
        </Field>
        <div className="setup-actions">
          <Button className="setup-later" disabled={disabled} onClick={props.onLater}>
            {pick(firstRun ? T.set_up_later : T.back_to_workbench)}
          </Button>
          {importable ? (
            <Button variant="primary" className="setup-import" disabled={disabled || scanning} onClick={props.onImport}>
              {fill(pick(T.import_selected), { count: selectedCount })}
              <ArrowRightIcon aria-hidden="true" size={16} />
            </Button>
          ) : (
            <Button variant="primary" className="setup-configure" disabled={disabled || scanning} onClick={props.onConfigure}>
              {pick(T.configure_manually)}
            </Button>
          )}
        </div>
      </div>
      <p className="setup-note">{pick(T.footer_note)}</p>
    </footer>
  );
}
