// One page of a task's stored event history, bounded by a number of events
// and by the size of their stored texts, walked with the `next` cursor.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "storage/workspace_storage.hpp"

namespace veltrane::storage {

inline constexpr std::int64_t kEventPageLimit = 256;
inline constexpr std::size_t kEventPageBytes = 524'288;

// How a page writes its events: as their objects, or as rows with a list of
// the names they share (event_rows.hpp), {"rows":[...],"names":[...],...}.
enum class PageForm { events, rows };

// The events whose position is above `after` and at most `through` (the
// task's highest position when absent), as the compact EventPage
// {"events":[...],"next":N|null,"through":N}. Takes the storage lock and
// opens the database first, then checks the arguments.
[[nodiscard]] std::expected<std::string, std::string> load_event_page(WorkspaceStorage& storage,
                                                                      const std::string& task_id, std::int64_t after,
                                                                      std::optional<std::int64_t> through,
                                                                      PageForm form = PageForm::events);

}  // namespace veltrane::storage
