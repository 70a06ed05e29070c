// The application's version, from its configuration when the page is built
// (a build without it, such as a benchmark's, reads "0.0.0").
export const app_version: string = typeof __APP_VERSION__ === "string" ? __APP_VERSION__ : "0.0.0";
