// Layout probes shared by the window checks and the picture script, as page
// scripts for Driver.run.

// `cut_selects(root)`: the closed selects shown under `root` whose chosen
// entry is wider than the room their box leaves it, by their accessible name.
// A select draws its entry itself, so no text node shows the cut; the entry is
// measured in the select's own font against its width within its padding.
export const cut_selects = `const cut_selects = (root) => {
  const context = document.createElement("canvas").getContext("2d");
  return [...root.querySelectorAll("select")].filter((select) => {
    const style = getComputedStyle(select);
    if (select.getClientRects().length === 0 || style.visibility === "hidden" || select.selectedIndex < 0) return false;
    context.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(" ");
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return context.measureText(select.options[select.selectedIndex].text).width > room + 1;
  }).map((select) => (select.getAttribute("aria-label") || select.labels?.[0]?.textContent || select.name) + ": " + select.options[select.selectedIndex].text);
};`;
