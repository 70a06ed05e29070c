// Markdown rules of the page: link targets, bare path links, alerts and the
// references a text makes.
export { mark_alerts, remark_alerts } from "./alerts";
export { extract_link_targets, extract_links, extract_links_steps, parse_markdown } from "./extract_links";
export { is_web_target, local_path_target, message_url_transform, resolve_link_target, type ResolvedLink } from "./link_target";
export { break_lines, remark_line_breaks } from "./line_breaks";
export { link_local_paths, remark_local_paths } from "./path_links";
export { split_at_line_ends, split_markdown_blocks, type MarkdownBlocks } from "./blocks";
export {
  block_shape, FIRST_SCREENFUL, MARKDOWN_BLOCK_LIMIT, MARKDOWN_DEPTH_LIMIT, MARKDOWN_REPLY_LIMIT, MORE_TEXT, measure_nesting, text_prefix, text_suffix,
  type BlockShape, type TextEnds,
} from "./render_bounds";
export { count_nodes, markdown_blocks_to_hast, markdown_to_hast, type HastOptions, type HastRoot } from "./to_hast";
