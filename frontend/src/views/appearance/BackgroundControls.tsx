import { useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { BACKGROUND_ACCEPT, choose_background_image, open_background_dialog } from "../../shell/background_images";
import { is_native_shell } from "../../shell/native_bridge";
import type { WorkspaceSettings } from "../../state";
import type { AppearancePatch } from "../../store/appearance_saves";
import { use_background_state } from "../../theme/background_context";
import { clamp_percent, DEFAULT_IMAGE_OPACITY, DEFAULT_SURFACE_OPACITY } from "../../theme/use_background";
import { Button, DeleteIcon, IconButton, Slider } from "../ui";
import { APPEARANCE_TEXTS as T } from "./appearance_texts";

type Source = string | File;

function OpacitySlider({ name, label, help, value, disabled, onChange }: {
  name: string; label: string; help: string; value: number; disabled: boolean; onChange: (value: number) => void;
}) {
  const id = `appearance-${name}`;
  return (
    <div className="appearance-slider" data-setting={name}>
      <label htmlFor={id}>{label}</label>
      <Slider id={id} min={0} max={100} step={1} value={value} disabled={disabled} aria-describedby={`${id}-help`}
        onChange={(event) => onChange(Math.round(Number(event.currentTarget.value)))} />
      <output htmlFor={id}>{`${value}%`}</output>
      <p className="appearance-help" id={`${id}-help`}>{help}</p>
    </div>
  );
}

// The background image: choose (the dialog, or the preview's file input),
// replace, remove, retry, and its two opacities. Only the latest choice
// counts: an earlier import that ends later is ignored.
export function BackgroundControls({ settings, onChange }: { settings: WorkspaceSettings; onChange: (patch: AppearancePatch) => void }) {
  const { pick_text: pick, failure_message } = use_language();
  const background = use_background_state();
  const input = useRef<HTMLInputElement>(null);
  const choice = useRef(0);
  const [importing, set_importing] = useState(false);
  const [failed, set_failed] = useState<{ source: Source; message: string } | null>(null);
  const image = settings.backgroundImage;

  const store = (source: Source) => {
    const mine = ++choice.current;
    set_importing(true);
    set_failed(null);
    choose_background_image(source).then((stored) => {
      if (mine !== choice.current) return;
      set_importing(false);
      onChange({ backgroundImage: stored });
    }, (error: unknown) => {
      if (mine !== choice.current) return;
      set_importing(false);
      set_failed({ source, message: failure_message(error) });
    });
  };
  const choose = () => {
    if (!is_native_shell) {
      input.current?.click();
      return;
    }
    open_background_dialog().then((path) => path !== null && store(path),
      (error: unknown) => set_failed({ source: "", message: failure_message(error) }));
  };
  const remove = () => {
    choice.current += 1;
    set_importing(false);
    set_failed(null);
    onChange({ backgroundImage: undefined });
  };
  const retry = () => {
    if (failed !== null && failed.source !== "") store(failed.source);
    else if (failed === null) background.retry();
  };
  const error = failed?.message ?? (image !== undefined ? background.error : null);
  const loading = image !== undefined && background.loading;
  const still = image === undefined || importing || loading;

  return (
    <div className="appearance-row appearance-background" data-setting="background" data-state={importing ? "importing" : loading ? "loading" : error !== null ? "failed" : image !== undefined ? "ready" : "none"}>
      <span className="appearance-label">{pick(T.background)}</span>
      <div className="appearance-background-line">
        <span className="appearance-background-name">{image?.name ?? pick(T.no_background)}</span>
        <Button size="sm" className="appearance-background-choose" onClick={choose} disabled={importing}>
          {pick(image === undefined ? T.choose_image : T.replace_image)}
        </Button>
        {image !== undefined && <IconButton size="sm" label={pick(T.remove_image)} icon={<DeleteIcon size={14} aria-hidden="true" />} onClick={remove} />}
        {!is_native_shell && (
          <input ref={input} type="file" accept={BACKGROUND_ACCEPT} hidden onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            event.currentTarget.value = "";
            if (file !== undefined) store(file);
          }} />
        )}
      </div>
      <p className="appearance-help">{pick(T.background_help)}</p>
      {(importing || loading) && <p className="appearance-status" role="status">{pick(importing ? T.importing : T.loading)}</p>}
      {error !== null && !importing && (
        <div className="appearance-error" role="alert">
          <span>{pick(T.load_failed) + error}</span>
          {(failed === null || failed.source !== "") && <Button size="sm" onClick={retry}>{pick(T.retry)}</Button>}
        </div>
      )}
      <OpacitySlider name="image-opacity" label={pick(T.image_opacity)} help={pick(T.image_opacity_help)} disabled={still}
        value={Math.round(clamp_percent(settings.backgroundImageOpacity, DEFAULT_IMAGE_OPACITY))}
        onChange={(value) => onChange({ backgroundImageOpacity: value })} />
      <OpacitySlider name="surface-opacity" label={pick(T.surface_opacity)} help={pick(T.surface_opacity_help)} disabled={still}
        value={Math.round(clamp_percent(settings.backgroundSurfaceOpacity, DEFAULT_SURFACE_OPACITY))}
        onChange={(value) => onChange({ backgroundSurfaceOpacity: value })} />
    </div>
  );
}
