// Saving text through the browser (the preview's export and save): a blob
// behind a temporary object URL, clicked as a link's download, the URL
// revoked a second later so the browser has surely started reading it.
export const revoke_after_ms = 1000;

export function download_text(name: string, content: string, type: string): void {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), revoke_after_ms);
}
