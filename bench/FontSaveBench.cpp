// Read-rename-save of a large font, against a durable copy of the same file, in one run.
#include "BenchFonts.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct LargeFont {
    std::filesystem::path Dir;
    std::string Path;
    LargeFont()
    {
        // mkdtemp writes the final name over the X's in place, so the pattern must be a modifiable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-bench-XXXXXX").string();
        Dir = mkdtemp(pattern.data());
        Path = (Dir / "Large.ttf").string();
        qmbench::MakeLargeFont(Path, 24);
    }
    ~LargeFont() { std::filesystem::remove_all(Dir); }
};

LargeFont& Font()
{
    // Built on first use and shared by both benchmarks; the directory goes when the program exits.
    static LargeFont font;
    return font;
}

void BM_RenameAndSave(benchmark::State& state)
{
    // The suffix alternates between 0 and 1, so successive saves in a run change the family name
    // while its length stays the same.
    int i = 0;
    for (auto _ : state)
        qmbench::RenameAndSave(Font().Path, "Bench Family " + std::to_string(i++ % 2));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(Font().Path)));
}

void BM_DurableCopy(benchmark::State& state)
{
    // Calling Font() here builds the font, if need be, before the timed loop starts.
    const std::string to = (Font().Dir / "Copy.ttf").string();
    for (auto _ : state)
        qmbench::DurableCopy(Font().Path, to);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(Font().Path)));
}

} // namespace

// The two alternate, each registered twice, so a drift during the run shows as a difference
// between equal entries.
BENCHMARK(BM_DurableCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenameAndSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DurableCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenameAndSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
