// Writes a PDF of a few pages, each with a coloured band and its number in
// large type, whose objects all sit at the end of the file: `padding` bytes
// of an unused stream come first, written as a hole, so that a file of
// hundreds of megabytes costs no disk space and a reader that reads only
// what a page needs touches little of it.
import { closeSync, ftruncateSync, openSync, writeSync } from "node:fs";

// Returns the file's size.
export function write_pdf(path, { pages = 2, padding = 0 } = {}) {
  const head = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  const pad_open = `1 0 obj\n<< /Length ${padding} >>\nstream\n`;
  const pad_close = "\nendstream\nendobj\n";
  const objects = [];
  const page_ids = [];
  // 2: catalog, 3: page tree, 4: font, then a page and its content per page.
  for (let page = 1; page <= pages; page += 1) page_ids.push(5 + (page - 1) * 2);
  objects.push([2, "<< /Type /Catalog /Pages 3 0 R >>"]);
  objects.push([3, `<< /Type /Pages /Kids [${page_ids.map((id) => `${id} 0 R`).join(" ")}] /Count ${pages} >>`]);
  objects.push([4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]);
  page_ids.forEach((id, index) => {
    const colour = index % 2 === 0 ? "0.15 0.35 0.8" : "0.8 0.3 0.15";
    const content = `q ${colour} rg 50 560 512 180 re f Q BT /F1 48 Tf 72 480 Td (Page ${index + 1}) Tj ET`;
    objects.push([id, `<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents ${id + 1} 0 R >>`]);
    objects.push([id + 1, `<< /Length ${content.length} >>\nstream\n${content}\nendstream`]);
  });
  const offsets = new Map([[1, Buffer.byteLength(head, "latin1")]]);
  let offset = offsets.get(1) + pad_open.length + padding + pad_close.length;
  let tail = "";
  for (const [id, body] of objects) {
    offsets.set(id, offset);
    const text = `${id} 0 obj\n${body}\nendobj\n`;
    tail += text;
    offset += text.length;
  }
  const count = objects.length + 2;
  let xref = `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (let id = 1; id < count; id += 1) xref += `${String(offsets.get(id)).padStart(10, "0")} 00000 n \n`;
  tail += `${xref}trailer\n<< /Size ${count} /Root 2 0 R >>\nstartxref\n${offset}\n%%EOF\n`;
  const fd = openSync(path, "w");
  try {
    writeSync(fd, Buffer.from(head + pad_open, "latin1"));
    const pad_end = offsets.get(1) + pad_open.length + padding;
    ftruncateSync(fd, pad_end);
    writeSync(fd, Buffer.from(pad_close + tail, "latin1"), 0, undefined, pad_end);
  } finally {
    closeSync(fd);
  }
  return offsets.get(2) + tail.length;
}
