// In-process, coverage-guided driver for the fuzz target (used for the short run, where
// AFL++'s fork-per-input mode manages only a few executions a second under the sanitizers).
// The target's sources are built with -fsanitize-coverage=trace-pc; this file is not.
// It replays every file given, then mutates the corpus until the time is up, keeping each
// input that reaches new edges. A sanitizer fault writes the input to <crash-dir>/crash-input
// and aborts.
//   standalone <seconds> <crash-dir> <file>...

#include <sanitizer/common_interface_defs.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

constexpr std::size_t kMapSize = 1 << 16;
std::uint8_t g_hits[kMapSize];
std::uint8_t g_seen[kMapSize];
std::uintptr_t g_prev = 0;
const std::string *g_current = nullptr;
std::string g_crashPath;

std::uint8_t bucket(std::uint8_t n)
{
    return n == 0 ? 0 : n == 1 ? 1 : n == 2 ? 2 : n <= 3 ? 4 : n <= 7 ? 8 : n <= 15 ? 16 : n <= 31 ? 32 : n <= 127 ? 64 : 128;
}

void saveCurrent()
{
    if (!g_current)
        return;
    if (std::FILE *f = std::fopen(g_crashPath.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
    }
}

// Runs one input; true when it reached an edge (or hit-count bucket) not seen before.
bool runOne(const std::string &input)
{
    std::memset(g_hits, 0, sizeof g_hits);
    g_prev = 0;
    g_current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
    g_current = nullptr;
    bool fresh = false;
    for (std::size_t i = 0; i < kMapSize; ++i) {
        const std::uint8_t b = bucket(g_hits[i]);
        if (b & ~g_seen[i]) {
            g_seen[i] |= b;
            fresh = true;
        }
    }
    return fresh;
}

} // namespace

extern "C" void __sanitizer_cov_trace_pc()
{
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    std::uint8_t &slot = g_hits[(pc ^ g_prev) & (kMapSize - 1)];
    if (slot != 255)
        ++slot;
    g_prev = pc >> 1;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const double seconds = std::atof(argv[1]);
    g_crashPath = std::string(argv[2]) + "/crash-input";
    __sanitizer_set_death_callback(saveCurrent);

    std::vector<std::string> corpus;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        runOne(corpus.back());
    }
    if (corpus.empty())
        corpus.emplace_back("{}");
    static const char *tokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "1e30", "-0",
                                   "5.5", "5.0", "9223372036854775808", "-9223372036854775808", "\\u0000",
                                   "\\ud800", "\"hello\":", "\"snapshot\":", "\"aircraft\":[", "\"wind\":",
                                   "\"sectors\":{", "\"notes\":", "\"squawk\":", "\"sectorIds\":[", "\xc3\xa9"};
    std::mt19937_64 rng(std::random_device{}());
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    std::uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::string s = corpus[rng() % corpus.size()];
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 6) {
            case 0: if (at < s.size()) s[at] = char(rng()); break;
            case 1: if (at < s.size()) s[at] = char(s[at] ^ (1 << (rng() % 8))); break;
            case 2: if (at < s.size()) s.erase(at, 1 + rng() % 16); break;
            case 3: s.insert(at, tokens[rng() % std::size(tokens)]); break;
            case 4: if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 64)); break;
            case 5: { const std::string &other = corpus[rng() % corpus.size()];
                      if (!other.empty()) s = s.substr(0, at) + other.substr(rng() % other.size()); } break;
            }
        }
        if (s.size() > 64 * 1024)
            s.resize(64 * 1024);
        if (runOne(s))
            corpus.push_back(s);
        ++runs;
    }
    std::size_t edges = 0;
    for (std::uint8_t b : g_seen)
        edges += b != 0;
    std::printf("fuzz: %llu inputs in %.0f s, corpus %zu, %zu edges, no fault\n",
                static_cast<unsigned long long>(runs), seconds, corpus.size(), edges);
    return 0;
}
