// A small stand-in for a coverage-guided fuzzer where none can build the
// project: runs the target over the seed corpus, then over deterministic
// random mutations of the seeds (byte flips, insertions of JSON punctuation,
// truncations, splices). Usage: <driver> <corpus dir> [iterations]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Feeds the linked-in target every seed, then mutated copies of the seeds taken in turn. Failure
// is not reported by value: run's result is ignored, so a target has to end the process to signal
// one, and the closing line prints only when it has returned from every input. The generator
// starts from a fixed number, so the same seeds in the same order give the same mutations.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string input, const std::vector<std::string>& seeds, std::mt19937_64& random) {
    static const std::string kPunctuation = "{}[]\",:\\-+.eE0123456789 \ntfn\x01\xc3\xa9\xff";
    // One to four edits pile up on the same input, so a later edit may hit bytes that an earlier
    // one inserted.
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int step = 0; step < steps; ++step) {
        // The position may equal the size, so that insertions can append; the bit flip therefore
        // has to check that a byte is there.
        const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
        switch (random() % 5) {
            case 0:
                if (!input.empty() && at < input.size()) input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8)));
                break;
            case 1:
                input.insert(at, 1, kPunctuation[random() % kPunctuation.size()]);
                break;
            case 2:
                input.resize(at);
                break;
            case 3: {
                const std::string& other = seeds[random() % seeds.size()];
                // The start stays below the other seed's size, or is 0 for an empty one, so substr
                // cannot throw; up to 63 bytes are copied.
                const std::size_t from = other.empty() ? 0 : random() % other.size();
                input.insert(at, other.substr(from, random() % 64));
                break;
            }
            default:
                // Up to 199 equal opening brackets drive a parser into deep nesting.
                input.insert(at, std::string(random() % 200, random() % 2 ? '[' : '{'));
        }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus dir> [iterations]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        seeds.push_back(content.str());
    }
    // Both the loop below and mutate take a remainder by the number of seeds, so the list must not
    // stay empty.
    if (seeds.empty()) seeds.emplace_back("{}");
    for (const auto& seed : seeds) run(seed);

    const long iterations = argc > 2 ? std::atol(argv[2]) : 20000;
    std::mt19937_64 random(12345);
    for (long i = 0; i < iterations; ++i) run(mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], seeds, random));
    std::printf("%zu seeds, %ld mutations: no failure\n", seeds.size(), iterations);
    return 0;
}
