// The scales a PDF page is drawn at: fitted to the view's width or zoomed in
// steps, and sharp on dense screens without the canvas ever exceeding
// 16,777,216 pixels.

export const CANVAS_PIXEL_LIMIT = 16_777_216;
const ZOOM_STEP = 0.25;

// The scale at which a page of `page_width` (at scale 1) fills the view.
export function fit_scale(viewport_width: number, page_width: number): number {
  const room = viewport_width > 0 ? viewport_width - 24 : 288;
  return Math.max(0.1, room / page_width);
}

export function zoom_bounds(fit: number): { readonly min: number; readonly max: number } {
  return { min: Math.min(0.25, fit / 4), max: Math.max(4, fit * 4) };
}

// One step in or out from `zoom`, in hundredths, within the bounds.
export function zoom_step(zoom: number, fit: number, direction: 1 | -1): number {
  const { min, max } = zoom_bounds(fit);
  const next = Math.round((zoom + direction * ZOOM_STEP) * 100) / 100;
  return Math.min(max, Math.max(min, next));
}

// Canvas pixels per page pixel for a page of `width` × `height` at the zoom.
export function output_scale(device_pixel_ratio: number | undefined, width: number, height: number): number {
  const ratio = device_pixel_ratio !== undefined && device_pixel_ratio > 0 ? device_pixel_ratio : 1;
  return Math.min(ratio, 2, Math.sqrt(CANVAS_PIXEL_LIMIT / (width * height)));
}

export function canvas_size(width: number, height: number, scale: number): { readonly width: number; readonly height: number } {
  return { width: Math.max(1, Math.floor(width * scale)), height: Math.max(1, Math.floor(height * scale)) };
}
