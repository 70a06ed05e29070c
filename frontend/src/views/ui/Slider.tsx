import type { CSSProperties, InputHTMLAttributes } from "react";
import { class_names } from "./class_names";
import "./ui.css";

export interface SliderProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "min" | "max"> {
  readonly value: number;
  readonly min?: number;
  readonly max?: number;
}

// A range control in the palette's colours: the track filled up to the value.
//   <Slider value={opacity} onChange={(event) => set_opacity(Number(event.currentTarget.value))} />
export function Slider({ value, min = 0, max = 100, className, style, ...rest }: SliderProps) {
  const fill = max > min ? ((Math.min(max, Math.max(min, value)) - min) / (max - min)) * 100 : 0;
  return (
    <input {...rest} type="range" min={min} max={max} value={value} className={class_names("ui-slider", className)}
      style={{ ...style, "--ui-slider-fill": `${fill}%` } as CSSProperties} />
  );
}
