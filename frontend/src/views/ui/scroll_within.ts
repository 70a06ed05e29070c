// Brings an element into sight inside the one box that scrolls it (a list's
// chosen entry, a dialog's error), within the box's scroll padding (a
// dialog's buttons stick over its foot). The engine's scrollIntoView scrolls
// every box around it too, which moved the whole page under the person when
// the list stood below the fold.
//   scroll_within(list, chosen_entry);
export function scroll_within(box: HTMLElement, element: HTMLElement): void {
  const style = getComputedStyle(box);
  const padding = (value: string) => Number.parseFloat(value) || 0;
  const edge = box.getBoundingClientRect().top + box.clientTop;
  const top = edge + padding(style.scrollPaddingTop);
  const bottom = edge + box.clientHeight - padding(style.scrollPaddingBottom);
  const { top: element_top, bottom: element_bottom } = element.getBoundingClientRect();
  if (element_top < top) box.scrollTop -= top - element_top;
  else if (element_bottom > bottom) box.scrollTop += Math.min(element_bottom - bottom, element_top - top);
}
