// What a stand-in tool of fixtures/listing/bin wrote about how it was run
// (VELTRANE_FAKE_RECORD): one line per argument, its working directory, then
// its environment.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace veltrane::discovery {

struct FakeToolRecord {
    std::vector<std::string> args;
    std::string cwd;
    std::map<std::string, std::string> env;
};

inline FakeToolRecord read_fake_tool_record(const std::filesystem::path& file) {
    const std::string text = veltrane::testing::read_file(file);
    FakeToolRecord record;
    bool in_environment = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!in_environment && line.starts_with("arg=")) {
            record.args.push_back(line.substr(4));
        } else if (!in_environment && line.starts_with("cwd=")) {
            record.cwd = line.substr(4);
            in_environment = true;
        } else if (const std::size_t eq = line.find('='); in_environment && eq != std::string::npos) {
            record.env[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return record;
}

}  // namespace veltrane::discovery
