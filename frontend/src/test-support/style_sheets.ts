// The page's style sheets stay empty in tests (vite.config.ts). A test of
// what a sheet does to the elements it matches reads the sheets from disk and
// puts them into the document; jsdom then cascades their rules (custom
// properties stay unresolved, as written). Sheets are named from src/.
//   const remove = await add_style_sheets(["views/setup/setup.css"]);
//   ... getComputedStyle(row).background ...; remove();
interface NodeFs {
  readFileSync(path: string, encoding: "utf8"): string;
}
interface NodeProcess {
  cwd(): string;
}

// A sheet's text as written, named from src/.
export async function read_style_sheet(sheet: string): Promise<string> {
  // Named at run time: the page's types know nothing of Node.
  const module = "node:fs";
  const fs = (await import(/* @vite-ignore */ module)) as NodeFs;
  // Tests run from the page's folder.
  const root = (globalThis as unknown as { process: NodeProcess }).process.cwd();
  return fs.readFileSync(`${root}/src/${sheet}`, "utf8");
}

export async function add_style_sheets(sheets: readonly string[]): Promise<() => void> {
  const element = document.createElement("style");
  element.textContent = (await Promise.all(sheets.map(read_style_sheet))).join("\n");
  document.head.append(element);
  return () => element.remove();
}
