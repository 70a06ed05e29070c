// The embedded asset table (perfect hash, brotli entries) and the context
// evaluation on its own large-stack thread.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "shell/context/app_context.hpp"
#include "shell/context/content_types.hpp"

namespace veltrane::shell {
namespace {

// A table made the way the build-time tool makes one.
struct BuiltTable {
    using Files = std::vector<std::pair<std::string, std::string>>;
    // The blob is filled in the order of the files, but each entry goes into the slot the perfect
    // hash chose for its key. Slot order and blob order may therefore differ, and only the offset
    // in the entry connects the two.
    explicit BuiltTable(const Files& files) {
        std::vector<std::string> keys;
        for (const auto& file : files) keys.push_back(file.first);
        auto hash = build_perfect_hash(keys);
        EXPECT_TRUE(hash) << hash.error();
        seeds = hash->seeds;
        paths = keys;
        entries.resize(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            // BrotliEncoderCompress takes the buffer's capacity in size and leaves the compressed
            // length there, so size must start at the full capacity and is the length to use
            // afterwards.
            std::string packed(BrotliEncoderMaxCompressedSize(files[i].second.size()) + 16, '\0');
            std::size_t size = packed.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, files[i].second.size(),
                                  reinterpret_cast<const std::uint8_t*>(files[i].second.data()), &size,
                                  reinterpret_cast<std::uint8_t*>(packed.data()));
            // The blob's current length is this entry's offset, so the entry must be written
            // before its bytes are appended.
            entries[hash->slot_of_key[i]] = {paths[i], static_cast<std::uint32_t>(blob.size()),
                                             static_cast<std::uint32_t>(size),
                                             static_cast<std::uint32_t>(files[i].second.size()),
                                             content_type_for_path(paths[i])};
            blob.append(packed.data(), size);
        }
    }
    // The blob is passed by address and length, so the tests keep the BuiltTable in a named
    // variable for as long as they use its table.
    AssetTable table() const {
        return AssetTable(entries, seeds, {reinterpret_cast<const unsigned char*>(blob.data()), blob.size()});
    }
    std::vector<std::string> paths;
    std::vector<AssetEntry> entries;
    std::vector<std::uint32_t> seeds;
    std::string blob;
};

// A perfect hash sends an unknown path to some slot as well, so a lookup has to compare the stored
// path. The absent names are near misses for that comparison: a cut-off name, other case, no
// leading slash, and chunk-70 when the last one made is 69.
TEST(AssetTable, FindsEveryEntryAndNothingElse) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 70; ++i) files.emplace_back("/assets/chunk-" + std::to_string(i) + ".js", "export const n = " + std::to_string(i) + ";");
    files.emplace_back("/index.html", "<!doctype html><div id=\"root\"></div>");
    const BuiltTable built(files);
    const AssetTable table = built.table();
    for (const auto& [path, content] : files) {
        const AssetEntry* entry = table.find(path);
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_EQ(table.read(*entry), content);
    }
    for (const char* absent : {"/", "index.html", "/index.htm", "/assets/", "/assets/chunk-70.js", "/INDEX.HTML"}) {
        EXPECT_EQ(table.find(absent), nullptr) << absent;
    }
    EXPECT_EQ(table.find("/index.html")->content_type, "text/html");
    EXPECT_EQ(table.find("/assets/chunk-1.js")->content_type, "text/javascript");
}

TEST(AssetTable, RefusesDuplicatePathsAndCorruptEntries) {
    // Equal keys hash alike under every seed, so no choice of seeds can give them separate slots
    // and the build has to report failure.
    const std::vector<std::string> twice{"/a", "/a"};
    EXPECT_FALSE(build_perfect_hash(twice));
    const BuiltTable built(BuiltTable::Files{{"/a.css", "body{}"}});
    // A copy is altered, so the table itself keeps its valid entry.
    AssetEntry corrupt = *built.table().find("/a.css");
    // "body{}" is 6 bytes long, so the entry now claims 7 and the decompressed length no longer
    // agrees with it.
    corrupt.raw_size += 1;
    EXPECT_FALSE(built.table().read(corrupt));
    // Offset 1048576 lies far beyond a blob that holds one tiny compressed file, so the range has
    // to be checked before the bytes are used.
    corrupt.offset = 1 << 20;
    EXPECT_FALSE(built.table().read(corrupt));
}

// The extension is matched without regard to case, as .MJS shows. An unknown extension or none
// gives application/octet-stream, and the dot in "/dir.v2/README" belongs to a directory, so it
// starts no extension.
TEST(ContentTypes, FollowTheExtension) {
    EXPECT_EQ(content_type_for_path("/assets/pdf.worker.MJS"), "text/javascript");
    EXPECT_EQ(content_type_for_path("/assets/openjpeg.wasm"), "application/wasm");
    EXPECT_EQ(content_type_for_path("/cmaps/UniGB-UCS2-H.bcmap"), "application/octet-stream");
    EXPECT_EQ(content_type_for_path("/standard_fonts/FoxitDingbats.pfb"), "application/x-font-type1");
    EXPECT_EQ(content_type_for_path("/dir.v2/README"), "application/octet-stream");
}

TEST(AppContext, IsEvaluatedOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    // The lambda writes to locals of this test by reference and they are read straight afterwards,
    // so the call has to return only once the thread has finished.
    ASSERT_TRUE(run_on_thread_with_stack(kContextThreadStackBytes, [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(pthread_self(), caller);
    }));
    EXPECT_TRUE(other_thread);
    // At least, not exactly: the system may round a requested stack size up.
    EXPECT_GE(stack, kContextThreadStackBytes);
}

TEST(AppContext, NeedsTheWindowsPageAmongTheAssets) {
    const BuiltTable with_page(BuiltTable::Files{{"/index.html", "<!doctype html>"}});
    auto context = evaluate_app_context(embedded_app_config_text(), with_page.table());
    ASSERT_TRUE(context) << context.error();
    // The configuration names the page as the relative url "index.html", while asset paths start
    // with a slash, so the evaluation has to join the two forms before it looks the page up.
    EXPECT_EQ(context->window_asset_path, "/index.html");

    const BuiltTable without_page(BuiltTable::Files{{"/other.html", "x"}});
    EXPECT_EQ(evaluate_app_context(embedded_app_config_text(), without_page.table()).error(),
              "the window's page /index.html is not among the embedded assets");
    // The page is present here, so the error comes from the configuration alone and carries the
    // prefix that tells the two failures apart.
    EXPECT_TRUE(evaluate_app_context("{}", with_page.table()).error().starts_with("invalid application configuration: "));
}

}  // namespace
}  // namespace veltrane::shell
