// A component of an artifact's path flipped between a folder and a link to
// outside while many reads run: a read may be refused, but no answer ever
// carries the bytes of the file outside the run directory.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/artifact_preview.hpp"
#include "media/pdf_range.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;

TEST(ArtifactRace, ALinkSwappedInAfterTheCheckIsNeverFollowed) {
    testing::TempDir dir;
    const fs::path run = dir.path() / "run";
    fs::create_directories(run / "sub");
    fs::create_directories(dir.path() / "outside");
    testing::write_file(run / "sub" / "f.txt", "%PDF-inside");
    testing::write_file(dir.path() / "outside" / "f.txt", "%PDF-OUTSIDE");
    fs::create_symlink(dir.path() / "outside", run / "flip");

    std::atomic<bool> done = false;
    // RENAME_EXCHANGE swaps the two entries in one atomic step, so the swap itself leaves no
    // moment when "sub" is missing.
    std::thread flipper([&] {
        while (!done) ::renameat2(AT_FDCWD, (run / "sub").c_str(), AT_FDCWD, (run / "flip").c_str(), RENAME_EXCHANGE);
    });
    const std::set<std::string> refusals = {
        "This file is outside the current run directory and cannot be read in the app.",
        "The file does not exist or cannot be accessed. It may have been moved or deleted.",
        "This path is not a regular file.",
    };
    std::atomic<int> served = 0, leaked = 0, unexpected = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 1500; ++i) {
                const auto text = read_artifact_blocking(run.string(), "sub/f.txt", false);
                const auto range = read_pdf_chunk_blocking(run.string(), "sub/f.txt", 5, 100, false);
                // Refusal texts are searched as well, since an error message could carry file
                // bytes too.
                for (const auto* answer : {text ? &text->content : &text.error(), range ? &*range : &range.error()}) {
                    if (answer->find("OUTSIDE") != std::string::npos) ++leaked;
                }
                served += (text ? 1 : 0) + (range ? 1 : 0);
                if ((!text && !refusals.contains(text.error())) || (!range && !refusals.contains(range.error()))) {
                    ++unexpected;
                }
            }
        });
    }
    for (auto& reader : readers) reader.join();
    // Stopping the flipper after the readers have finished keeps the race going through their last
    // read.
    done = true;
    flipper.join();
    EXPECT_EQ(leaked, 0);
    EXPECT_EQ(unexpected, 0);
    // Without this, a build that refused every read would pass.
    EXPECT_GT(served, 0);
}

}  // namespace
}  // namespace veltrane::media
