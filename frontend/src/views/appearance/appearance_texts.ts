// The "Appearance" section's texts.
import type { AppearanceKey } from "../../store/appearance_saves";
import type { BothTexts } from "../../text/both_texts";

export const APPEARANCE_TEXTS = {
  heading: { zh: "外观", en: "Appearance" },
  intro: {
    zh: "选择应用主题、背景图片、语言和界面字体。更改会立即生效并自动保存。",
    en: "Choose the app theme, background image, language, and interface font. Changes apply immediately and save automatically.",
  },
  theme: { zh: "界面主题", en: "Interface theme" },
  follow_system: { zh: "跟随系统", en: "Follow system" },
  dark: { zh: "深色", en: "Dark" },
  light: { zh: "浅色", en: "Light" },
  cobalt2: { zh: "Cobalt2", en: "Cobalt2" },
  theme_help: {
    zh: "跟随系统会随操作系统外观切换。主题更改会立即生效、自动保存，并在重新启动后保留。",
    en: "Follow system switches with the operating system appearance. Theme changes apply immediately, save automatically, and persist across launches.",
  },
  background: { zh: "应用背景图片", en: "App background image" },
  no_background: { zh: "无背景图片", en: "No background image" },
  choose_image: { zh: "选择图片", en: "Choose image" },
  replace_image: { zh: "更换", en: "Replace" },
  remove_image: { zh: "移除背景图片", en: "Remove background image" },
  background_help: {
    zh: "为工作台和设置选择一张本地图片。图片会复制到应用存储中，立即生效并自动保存。",
    en: "Choose a local image for the workbench and settings. The image is copied into app storage, applies immediately, and saves automatically.",
  },
  importing: { zh: "正在导入背景图片…", en: "Importing background image…" },
  loading: { zh: "正在加载背景图片…", en: "Loading background image…" },
  load_failed: { zh: "无法加载背景图片：", en: "Could not load background image: " },
  retry: { zh: "重试", en: "Retry" },
  image_opacity: { zh: "背景图片不透明度", en: "Background image opacity" },
  image_opacity_help: { zh: "0% 隐藏图片；100% 显示原图。", en: "0% hides the image; 100% shows the original image." },
  surface_opacity: { zh: "界面背景不透明度", en: "Interface background opacity" },
  surface_opacity_help: {
    zh: "100% 使用实色表面；0% 使用透明表面。文字和按钮保持不变。",
    en: "100% uses solid surfaces; 0% uses transparent surfaces. Text and buttons stay unchanged.",
  },
  language: { zh: "界面语言", en: "Interface language" },
  language_help: {
    zh: "跟随系统时，中文系统区域设置使用中文，其他情况使用英文。语言更改会立即生效并自动保存。",
    en: "Follow system uses Chinese for Chinese system locales and English otherwise. Language changes apply immediately and save automatically.",
  },
  font: { zh: "界面字体", en: "Interface font" },
  search_fonts: { zh: "搜索字体…", en: "Search fonts…" },
  no_fonts: { zh: "没有匹配的字体", en: "No matching fonts" },
  default_font: { zh: "应用默认（Inter / 系统字体）", en: "App default (Inter / system font)" },
  loading_fonts: { zh: "正在加载字体…", en: "Loading fonts…" },
  system_fonts: { zh: "可用系统字体 ·", en: "Available system fonts ·" },
  preview_fonts: {
    zh: "浏览器预览显示常用字体；桌面应用显示已安装的字体。",
    en: "Browser preview shows common fonts; the desktop app shows installed fonts.",
  },
  refresh: { zh: "刷新", en: "Refresh" },
  fonts_failed: { zh: "无法加载系统字体：", en: "Could not load system fonts: " },
  fonts_failed_end: { zh: "。请刷新重试，或选择应用默认字体。", en: ". Refresh to retry, or choose the app default." },
  font_missing: { zh: "未找到所选字体；应用将使用默认字体。", en: "The selected font was not found; the app will use its default font." },
  font_help: {
    zh: "字体更改会立即应用到整个应用、自动保存，并在重新启动后保留。代码和执行日志保持等宽；缺失的字形使用系统后备字体。",
    en: "Font changes apply immediately throughout the app, save automatically, and persist across launches. Code and execution logs stay monospaced; missing glyphs use a system fallback.",
  },
  sample_goal: { zh: "让每个智能体专注于目标，让每次协作都清晰明了。", en: "Keep every agent focused on the goal and every collaboration clear." },
  sample_latin: { zh: "The quick brown fox jumps over the lazy dog.", en: "The quick brown fox jumps over the lazy dog." },
  sample_runtime: { zh: "运行时 · ", en: "Runtime · " },
  sample_model: { zh: "模型 · 任务", en: "Model · Task" },
  sample_help: { zh: "预览当前字体显示中文、英文和数字的效果。", en: "Preview how the current font displays Chinese, English, and numbers." },
  save_failed_title: { zh: "外观无法保存", en: "Appearance could not be saved" },
  save_failed: { zh: "自动保存失败：", en: "Automatic save failed: " },
  save_failed_end: { zh: "。此更改已还原，你可以重试。", en: ". This change has been reverted. You can retry." },
  saving: { zh: "正在自动保存外观…", en: "Saving appearance automatically…" },
  saved_other_unsaved: { zh: "外观已自动保存 · 其他设置有未保存的更改", en: "Appearance saved automatically · Other settings have unsaved changes" },
  saved: { zh: "外观已自动保存", en: "Appearance saved automatically" },
  footer_help: { zh: "外观更改会立即生效并自动保存。", en: "Appearance changes apply immediately and save automatically." },
} satisfies Record<string, BothTexts>;

export const KEY_LABELS: Readonly<Record<AppearanceKey, BothTexts>> = {
  theme: { zh: "主题", en: "Theme" },
  fontFamily: { zh: "字体", en: "Font" },
  language: { zh: "语言", en: "Language" },
  backgroundImage: { zh: "背景图片", en: "Background image" },
  backgroundImageOpacity: { zh: "背景图片不透明度", en: "Background image opacity" },
  backgroundSurfaceOpacity: { zh: "界面背景不透明度", en: "Interface background opacity" },
};
