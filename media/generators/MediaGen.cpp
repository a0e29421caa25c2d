// MediaGen.cpp - halcyra-mediagen [--earth DIR] OUTDIR ENTRY...: renders the named entries into
// OUTDIR in parallel. Every entry is a pure function of the sources (and of the Earth's maps), so
// two runs write the same bytes.
#include "MediaGen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace mediagen {

namespace {
// Looks up the requested entries, renders them on a small pool of threads and writes each result
// into OUTDIR. The maps directory is set before the threads start and isn't changed afterwards, so
// generators can read it without a lock. Names are resolved before rendering begins, so an unknown
// one ends the run with nothing written.
std::string g_earthMapsDir;
}

bool EarthWorld() { return !g_earthMapsDir.empty(); }
const std::string& EarthMapsDir() { return g_earthMapsDir; }

std::vector<SGenerator>& Registry()
{
    // Built on first use, so registrations made during static initialisation work whatever order
    // the source files are initialised in.
    static std::vector<SGenerator> registry;
    return registry;
}

}  // namespace mediagen

using namespace mediagen;

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--earth") {
        g_earthMapsDir = argv[2];
        first = 3;
    }
    if (argc <= first || g_earthMapsDir == "--earth") {
        std::fprintf(stderr, "usage: halcyra-mediagen [--earth DIR] OUTDIR ENTRY...\n");
        return 2;
    }
    std::string outDir = argv[first];
    std::vector<const SGenerator*> jobs;
    for (int i = first + 1; i < argc; ++i) {
        auto it = std::find_if(Registry().begin(), Registry().end(),
                               [&](const SGenerator& g) { return g.name == std::string(argv[i]); });
        if (it == Registry().end()) {
            std::fprintf(stderr, "halcyra-mediagen: no generator for %s\n", argv[i]);
            return 1;
        }
        // These pointers hold only while the registry doesn't grow.
        jobs.push_back(&*it);
    }
    // A slow job started last would keep one thread busy while the others idle; equal costs keep
    // their command-line order.
    std::stable_sort(jobs.begin(), jobs.end(), [](const SGenerator* a, const SGenerator* b) { return a->cost > b->cost; });

    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex logMutex;
    auto worker = [&] {
        // The atomic increment hands each index to one thread only.
        for (size_t j; (j = next++) < jobs.size();) {
            auto t0 = std::chrono::steady_clock::now();
            Bytes data = jobs[j]->fn();
            std::string path = outDir + "/" + jobs[j]->name;
            // Empty data counts as failure before the file is opened, so an existing file is left
            // alone.
            bool ok = !data.empty();
            if (ok) {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write((const char*)data.data(), (std::streamsize)data.size());
                // Flushing brings out buffered write errors, and a failed open shows up here too.
                ok = (bool)out.flush();
            }
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            std::lock_guard<std::mutex> lock(logMutex);
            if (!ok) {
                std::fprintf(stderr, "halcyra-mediagen: failed to make %s\n", path.c_str());
                ++failures;
            } else if (std::getenv("HALCYRA_MEDIAGEN_VERBOSE")) {
                std::fprintf(stderr, "%-18s %8zu bytes %7.0f ms\n", jobs[j]->name, data.size(), ms);
            }
        }
    };
    // hardware_concurrency may return 0, which still gives one thread; 16 cores give 8.
    unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < n; ++i)
        threads.emplace_back(worker);
    // The workers use main's locals by reference, so they must finish before it returns.
    for (std::thread& t : threads)
        t.join();
    return failures ? 1 : 0;
}
