/// <reference types="vite/client" />

// The application version, put in by the build from the application configuration.
declare const __APP_VERSION__: string;
