// The lint configuration's shape, as the layer rule's test reads it.
export const domain_order: readonly string[];
export const view_order: readonly string[];
declare const config: unknown;
export default config;
