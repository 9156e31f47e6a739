// The INI engine on a full settings file of about 420 keys: load, read every key, set every key, save.
// Target: one whole load-query-set-save cycle under 2 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "settings/ini_engine.h"

namespace fs = std::filesystem;

namespace {

// Picks the call each key is read and set with: QueryAll and SetAll switch on it, and MakeStation
// sets it from the key's index.
enum class Kind { Int, Hex, Text };

struct Key {
    std::string section;
    std::string name;
    Kind kind;
};

// One generated settings file: the folder made for it (which main removes), the file's path, its
// keys in the order they were written, and the size of the text first written.
struct Station {
    fs::path dir;
    std::string path;
    std::vector<Key> keys;
    std::size_t bytes = 0;
};

// A settings file shaped like the real one: seven sections, comments, a few text and hex keys, CR LF.
Station MakeStation(const fs::path& base) {
    struct Shape {
        const char* section;
        const char* prefix;
        int count;
    };
    // The counts add up to 420 keys (60 + 95 + 40 + 40 + 110 + 15 + 60).
    const Shape shapes[] = {
        {"Setting", "Tool", 60},
        {"TestItems", "EnCheck", 95},
        {"DeviceSetting", "Device", 40},
        {"FlashSetting", "Flash", 40},
        {"FwSetting", "Fw", 110},
        {"RDSetting", "Dump", 15},
        {"RDT", "Rdt", 60},
    };
    // Key names of realistic length and variety: "EnCheckNandLoop12", "FwBlockThreshold40", ...
    const char* const words[] = {"Nand", "Block", "Loop", "Mode", "Threshold", "Value", "Count", "Path"};
    Station st;
    st.dir = base / ("qv_bench_ini_" + std::to_string(::getpid()));
    fs::create_directories(st.dir);
    st.path = (st.dir / "RIVIDO.ini").string();
    std::string text = "; Settings of the MP station\r\n";
    for (const Shape& s : shapes) {
        text += std::string("[") + s.section + "]\r\n";
        for (int i = 0; i < s.count; ++i) {
            // The name is the prefix, two words chosen from i and then i itself, so names never
            // repeat within a section; for i = 12 in [Setting]: "Tool" + words[4] + words[1] +
            // "12" gives "ToolThresholdBlock12".
            Key key{s.section, s.prefix + std::string(words[i % 8]) + words[(i / 8) % 8] + std::to_string(i),
                    Kind::Int};
            char line[128];
            // The text test comes first, so an index that meets both tests is a text key: i = 38
            // gives 38 % 11 = 5 and 38 % 7 = 3.
            if (i % 11 == 5) {
                key.kind = Kind::Text;
                std::snprintf(line, sizeof line, "%s=.\\DAT\\file_%03d.bin\r\n", key.name.c_str(), i);
            } else if (i % 7 == 3) {
                key.kind = Kind::Hex;
                // For example, i = 3 writes 0x00003000.
                std::snprintf(line, sizeof line, "%s=0x%08X\r\n", key.name.c_str(), 0x1000u * i);
            } else {
                std::snprintf(line, sizeof line, "%s=%d\r\n", key.name.c_str(), i * 4099);
            }
            // The comment goes before the key, so i = 10 is preceded by "; group 0".
            if (i % 20 == 10) text += "; group " + std::to_string(i / 20) + "\r\n";
            text += line;
            st.keys.push_back(std::move(key));
        }
        text += "\r\n";
    }
    // The throw leaves the static initializer of TheStation or TheRamStation, so the benchmark
    // that first asks for that station fails.
    if (!platform::WriteWholeFile(st.path, text)) throw std::runtime_error("cannot write " + st.path);
    st.bytes = text.size();
    return st;
}

// The station folder on the disk that holds the temporary folder: the save's flush to disk counts.
const Station& TheStation() {
    // Built on the first call only and shared by every benchmark that uses it. Each save rewrites
    // the file, so later runs see the values SetAll left, not the first text.
    static const Station station = MakeStation(fs::temp_directory_path());
    return station;
}

// The same file in memory (/dev/shm, when there is one): the engine's own cost, without the disk.
const Station& TheRamStation() {
    // Without /dev/shm this falls back to the temporary folder, the same place as TheStation.
    static const Station station =
        MakeStation(fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    return station;
}

std::int64_t QueryAll(const Station& st) {
    std::int64_t sum = 0;
    char text[260];
    const char* p = st.path.c_str();
    for (const Key& k : st.keys) {
        switch (k.kind) {
            case Kind::Int:
                sum += IniGetInt(k.section.c_str(), k.name.c_str(), 0, p);
                break;
            case Kind::Hex:
                sum += IniGetHex(k.section.c_str(), k.name.c_str(), 0, p);
                break;
            case Kind::Text:
                // Whatever IniGetString returns is summed too, so the sum depends on every read
                // and RunCycle's DoNotOptimize keeps all of them.
                sum += static_cast<std::int64_t>(
                    IniGetString(k.section.c_str(), k.name.c_str(), "", text, sizeof text, p));
                break;
        }
    }
    return sum;
}

void SetAll(const Station& st, int round) {
    char text[64];
    const char* p = st.path.c_str();
    for (const Key& k : st.keys) {
        switch (k.kind) {
            case Kind::Int:
                // The value changes with round, and the three kinds are set with the same round.
                // For round 5: Int keys get 5, Hex keys get "0x00000005", and text keys get
                // ".\DAT\file_005.bin".
                IniSetInt(k.section.c_str(), k.name.c_str(), round, p);
                break;
            case Kind::Hex:
                std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(round));
                IniSetString(k.section.c_str(), k.name.c_str(), text, p);
                break;
            case Kind::Text:
                std::snprintf(text, sizeof text, ".\\DAT\\file_%03d.bin", round % 1000);
                IniSetString(k.section.c_str(), k.name.c_str(), text, p);
                break;
        }
    }
}

// The whole cycle that a settings load and save of the main window costs.
void RunCycle(benchmark::State& state, const Station& st) {
    // round % 8 cycles through 0..7, so each save writes values that differ from the ones just
    // loaded.
    int round = 0;
    for (auto _ : state) {
        IniLoadFile(st.path.c_str());
        benchmark::DoNotOptimize(QueryAll(st));
        SetAll(st, round++ % 8);
        // Only the save's result is checked. A failure marks the benchmark as skipped, but the
        // loop runs on.
        if (IniSaveFile(st.path.c_str()) != 1) state.SkipWithError("save failed");
    }
    state.counters["keys"] = static_cast<double>(st.keys.size());
    state.counters["bytes"] = static_cast<double>(st.bytes);
}

void BM_IniLoadQuerySetSave(benchmark::State& state) {
    RunCycle(state, TheStation());
}
BENCHMARK(BM_IniLoadQuerySetSave)->Unit(benchmark::kMicrosecond);

void BM_IniLoadQuerySetSaveInMemory(benchmark::State& state) {
    RunCycle(state, TheRamStation());
}
BENCHMARK(BM_IniLoadQuerySetSaveInMemory)->Unit(benchmark::kMicrosecond);

// The parts of the cycle on their own.
void BM_IniLoad(benchmark::State& state) {
    const Station& st = TheStation();
    for (auto _ : state) IniLoadFile(st.path.c_str());
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMicrosecond);

void BM_IniQueryAll(benchmark::State& state) {
    const Station& st = TheStation();
    // One load before the loop: the timed part is the lookups alone.
    IniLoadFile(st.path.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(QueryAll(st));
}
BENCHMARK(BM_IniQueryAll)->Unit(benchmark::kMicrosecond);

void BM_IniSetAll(benchmark::State& state) {
    const Station& st = TheStation();
    IniLoadFile(st.path.c_str());
    int round = 0;
    // Nothing is saved here, so only the in-memory sets are timed.
    for (auto _ : state) SetAll(st, round++ % 8);
}
BENCHMARK(BM_IniSetAll)->Unit(benchmark::kMicrosecond);

void BM_IniSave(benchmark::State& state) {
    const Station& st = TheStation();
    // Every iteration saves the same loaded content.
    IniLoadFile(st.path.c_str());
    for (auto _ : state) {
        if (IniSaveFile(st.path.c_str()) != 1) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_IniSave)->Unit(benchmark::kMicrosecond);

}  // namespace

// A main of its own instead of BENCHMARK_MAIN, so the station folders are removed after all
// benchmarks have run. The error_code overloads keep a failed removal from throwing. Asking for a
// station here builds it if no selected benchmark did, and it is then removed at once.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(TheStation().dir, ec);
    fs::remove_all(TheRamStation().dir, ec);
    return 0;
}
