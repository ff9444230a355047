// The settings store opened on arbitrary bytes as its file: it must start (moving a bad file
// aside), play a frame that writes, and leave a file that opens again with what was written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/store_backend.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory, where the machine has it: a fuzzer writes thousands of files a second.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_folder = base / ("pitchline-fuzz-store-" + std::to_string(getpid()));
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    fs::create_directories(g_folder);
    const std::string path = (g_folder / "settings.db").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string notice;
    if (!pl::engine::StorePathRefusal(path).empty()) {
        // Another program's database: the game plays in memory and leaves every byte of it.
        const std::string before(reinterpret_cast<const char*>(data), size);
        {
            auto store = pl::engine::OpenSqliteStore(path, &notice);
            if (!store) {
                std::abort();
            }
            store->SetInt("LevelCount", 7);
            if (store->Flush()) {
                std::abort();
            }
        }
        std::ifstream in(path, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != before) {
            std::fprintf(stderr, "another program's database was changed\n");
            std::abort();
        }
        return 0;
    }
    {
        auto store = pl::engine::OpenSqliteStore(path, &notice);
        if (!store)
            std::abort();
        (void)store->All();
        store->SetInt("DiamondCount", store->GetInt("DiamondCount") + 1);
        store->SetInt("LevelCount", 7);
        store->EndFrame();
        if (!store->Flush()) {
            std::fprintf(stderr, "a writable folder, and still: %s\n",
                         store->SaveProblem().c_str());
            std::abort();
        }
    }
    auto again = pl::engine::OpenSqliteStore(path, &notice);
    if (!again || !notice.empty() || again->GetInt("LevelCount") != 7) {
        std::fprintf(stderr, "the file written does not open again: %s\n", notice.c_str());
        std::abort();
    }
    return 0;
}
