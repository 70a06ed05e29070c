// Image files as small as their headers, for the checks that read only those.

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];

export function png_header(width: number, height: number): number[] {
  return [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, ...be32(width), ...be32(height), 8, 6, 0, 0, 0];
}

export function png_data_url(width: number, height: number): string {
  return `data:image/png;base64,${btoa(String.fromCharCode(...png_header(width, height)))}`;
}
