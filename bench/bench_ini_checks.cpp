// The settings text checks every reader and writer of the settings file makes, on a text as large as a
// settings file may be (settings::ini::kMaxFileBytes, 16 MiB): a key or section written twice or in
// another case (ProblemOfText), a name held in another case only (ProblemOfWrite with the text's own
// keys, as a save checks them), and a save's lookup of every key (SectionKeys, ValueIndex).
// Target: each check of the 16 MiB text well under a second.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/ini_text.h"

namespace {

// A text of `bytes` bytes at most, shaped as the worst case for the checks: every line a key, in
// sections of `keysPerSection` keys (one section when 0), no name twice.
std::string KeyText(std::size_t bytes, std::size_t keysPerSection) {
    std::string text;
    text.reserve(bytes);
    std::size_t section = 0;
    std::size_t inSection = 0;
    std::string line;
    while (true) {
        if (text.empty() || (keysPerSection != 0 && inSection == keysPerSection)) {
            line = "[Section" + std::to_string(section++) + "]\n";
            inSection = 0;
        } else {
            line = "SerialNumKey" + std::to_string(inSection++) + "=0123456789\n";
        }
        if (text.size() + line.size() > bytes) break;
        text += line;
    }
    return text;
}

const std::string& OneSection() {
    static const std::string text = KeyText(settings::ini::kMaxFileBytes, 0);
    return text;
}

const std::string& ManySections() {
    static const std::string text = KeyText(settings::ini::kMaxFileBytes, 40);
    return text;
}

void Count(benchmark::State& state, const std::string& text) {
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void CheckText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const auto problem = settings::ini::ProblemOfText(text);
        if (problem) state.SkipWithError(problem->c_str());
    }
    Count(state, text);
}

void BM_ProblemOfTextOneSection(benchmark::State& state) {
    CheckText(state, OneSection());
}
BENCHMARK(BM_ProblemOfTextOneSection)->Unit(benchmark::kMillisecond);

void BM_ProblemOfTextManySections(benchmark::State& state) {
    CheckText(state, ManySections());
}
BENCHMARK(BM_ProblemOfTextManySections)->Unit(benchmark::kMillisecond);

// A save's check of the file with every key of the text among the names it writes.
void BM_ProblemOfWriteAllKeys(benchmark::State& state) {
    const std::string& text = ManySections();
    const std::vector<std::pair<std::string, std::string>> names = settings::ini::SectionKeys(text);
    for (auto _ : state) {
        const auto problem = settings::ini::ProblemOfWrite(text, names);
        if (problem) state.SkipWithError(problem->c_str());
    }
    Count(state, text);
}
BENCHMARK(BM_ProblemOfWriteAllKeys)->Unit(benchmark::kMillisecond);

// The keys a save lists and looks up in the file, and the keys the file lacks (none).
void BM_SectionKeysAndAddMissing(benchmark::State& state) {
    const std::string& text = OneSection();
    for (auto _ : state) {
        std::string file = text;
        settings::ini::AddMissingKeys(file, text);
        benchmark::DoNotOptimize(file);
    }
    Count(state, text);
}
BENCHMARK(BM_SectionKeysAndAddMissing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
