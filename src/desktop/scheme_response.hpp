// Answering a request of one of the shell's URL schemes.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane::desktop {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, const HeaderList& headers = {});

// Streams `stream` of `size` bytes as the answer.
void finish_scheme_request_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, std::uint64_t size,
                                       std::string_view content_type, const HeaderList& headers = {});

}  // namespace veltrane::desktop
