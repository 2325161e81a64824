// Runs one harness over its seeds and kept reproducers, without a fuzzer
// engine, so the normal test run catches a harness that no longer builds and
// an input that faults again. A fault is what it is under the fuzzer: a
// sanitizer report, an abort, an exception the harness lets out.
//   fuzz_NAME_replay [FOLDER...]   (no folder: the ones it was built with)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path &folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> folders(argv + 1, argv + argc);
    // The seeds first (they must be there), then the reproducers (a folder that may not exist yet).
    bool seedsNamed = false;
    if (folders.empty()) {
        folders = {QIRO_FUZZ_SEEDS, QIRO_FUZZ_REPRODUCERS};
        seedsNamed = true;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::size_t total = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const fs::path folder(folders[i]);
        if (!fs::is_directory(folder)) {
            if (seedsNamed && i > 0) continue;
            std::fprintf(stderr, "replay: no folder %s\n", folder.c_str());
            return 1;
        }
        for (const fs::path &file : inputsIn(folder)) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
            ++total;
        }
    }
    if (total == 0) {
        std::fprintf(stderr, "replay: no input to run\n");
        return 1;
    }
    std::fprintf(stderr, "replay: %zu inputs, no fault\n", total);
    return 0;
}
