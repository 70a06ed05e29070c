// Markdown rules of the page: link targets, bare path links, alerts and the
// references a text makes.
export { mark_alerts, remark_alerts } from "./alerts";
export { extract_link_targets, message_link_targets, parse_markdown } from "./extract_links";
export { is_web_target, local_path_target, message_url_transform, resolve_link_target } from "./link_target";
export { break_lines, remark_line_breaks } from "./line_breaks";
export { link_local_paths, remark_local_paths } from "./path_links";
export { split_at_line_ends, split_markdown_blocks, type MarkdownBlocks } from "./blocks";
