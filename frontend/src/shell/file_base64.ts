// A file's bytes as base64 text. The engine's own encoder where it has one
// (five times faster than a data URL from FileReader on 30 MiB in WebKitGTK);
// otherwise `btoa` over chunks whose length is a multiple of three, so the
// pieces join without padding in between.
const CHUNK_BYTES = 3 * 8192;

export function encode_base64(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof native === "function") return native.call(bytes);
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += CHUNK_BYTES) {
    parts.push(btoa(String.fromCharCode(...bytes.subarray(at, at + CHUNK_BYTES))));
  }
  return parts.join("");
}

// Engines without Blob.arrayBuffer read through FileReader.
export function read_bytes(file: Blob): Promise<ArrayBuffer> {
  if (typeof file.arrayBuffer === "function") return file.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsArrayBuffer(file);
  });
}

export async function read_file_base64(file: Blob): Promise<string> {
  return encode_base64(new Uint8Array(await read_bytes(file)));
}
