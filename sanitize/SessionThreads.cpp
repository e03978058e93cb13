// Whole fax sessions on many threads at once: every input of the given folders (scripts of the
// fuzz target's scripted modem, fuzz/targets/Sessions.cpp) runs once as a session, sending or
// receiving, each session on a line of its own, kThreads sessions at a time. A failed oracle of
// the session aborts; under ThreadSanitizer, state that sessions share unguarded is a race and
// ends the run.
//   session_threads FOLDER...
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// As many sessions at once as fax_channels runs channels in the scale bench's smaller step.
constexpr unsigned kThreads = 8;

std::vector<std::string> InputFiles(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_threads FOLDER...\n");
        return 2;
    }
    const std::vector<std::string> files = InputFiles(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "session_threads: no inputs in the folders given\n");
        return 1;
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < files.size(); i = next++) {
                const std::vector<uint8_t> bytes = FileBytes(files[i]);
                LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::printf("session_threads: %zu sessions, %u at a time\n", files.size(), kThreads);
    return 0;
}
