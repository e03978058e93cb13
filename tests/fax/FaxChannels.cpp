// Fax sessions side by side in one process: one thread per port, each with its own channel,
// all started together, each sending the same pages. For the tests and the benchmark.
//   fax_channels NUMBER PORT... --page FILE [--page FILE...] [--standard] [--call-times]
// One summary line per channel on standard output ("COM41: fax send: 2 of 2 pages ..."), then
// "channels: N, confirmed: M, mean session S s, longest L s"; progress on standard error.
// --call-times: also how long WriteBulk, ReadBulk and BytesAvailable took (CallTimes.h).
// Exit code 0 when every channel's pages were all confirmed, 1 otherwise, 2 on bad arguments.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fax/page/PageFiles.h"
#include "tests/fax/CallTimes.h"
#include "tools/common/TextConversion.h"
#include "fax/session/SendSession.h"
#include "tools/common/ProductLibrary.h"

namespace {

struct Arguments {
    std::string number;
    std::vector<std::string> ports;
    std::vector<Fax::PageImage> pages;
    bool callTimes = false;
};

bool Parse(int argc, wchar_t** argv, Arguments& parsed) {
    bool standard = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = Tools::WideToUtf8(argv[i]);
        if (arg == "--standard") {
            standard = true;
        } else if (arg == "--call-times") {
            parsed.callTimes = true;
        } else if (arg == "--page" && i + 1 < argc) {
            std::string error;
            if (!Fax::LoadPageFile(Tools::WideToUtf8(argv[++i]), parsed.pages, error)) {
                std::fprintf(stderr, "fax_channels: %s\n", error.c_str());
                return false;
            }
        } else {
            positional.push_back(arg);
        }
    }
    for (Fax::PageImage& page : parsed.pages) {
        page.fine = !standard;
    }
    if (positional.size() < 2 || parsed.pages.empty()) {
        std::fprintf(stderr,
                     "usage: fax_channels NUMBER PORT... --page FILE [--page FILE...] [--standard] [--call-times]\n");
        return false;
    }
    parsed.number = positional[0];
    parsed.ports.assign(positional.begin() + 1, positional.end());
    return true;
}

// Holds every thread until all are there, so that the sessions really overlap.
class StartLine {
public:
    explicit StartLine(size_t count) : m_waiting(count) {}
    void Arrive() {
        std::unique_lock<std::mutex> lock(m_lock);
        if (--m_waiting == 0) {
            m_go.notify_all();
        }
        m_go.wait(lock, [this] { return m_waiting == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_go;
    size_t m_waiting;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        return 2;
    }
    const Tools::ProductLibrary library(Tools::ProgramFolder());
    if (!library.Loaded()) {
        std::fprintf(stderr, "fax_channels: cannot load trelwinfax32.dll beside the program\n");
        return 2;
    }
    const Fax::BulkExports channel =
        arguments.callTimes ? FaxChannels::TimedExports(library) : static_cast<const Fax::BulkExports&>(library);
    std::mutex outputLock;
    std::vector<Fax::SessionReport> reports(arguments.ports.size());
    StartLine startLine(arguments.ports.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < arguments.ports.size(); ++i) {
        threads.emplace_back([&, i] {
            Fax::SendOptions options;
            options.port = arguments.ports[i];
            options.number = arguments.number;
            options.pages = arguments.pages;
            const Fax::ProgressSink progress = [&outputLock, &options](const std::string& line) {
                const std::lock_guard<std::mutex> hold(outputLock);
                std::fprintf(stderr, "%s: %s\n", options.port.c_str(), line.c_str());
            };
            startLine.Arrive();
            reports[i] = Fax::RunSendSession(channel, options, progress);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    size_t confirmed = 0;
    double total = 0;
    double longest = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        std::printf("%s: %s\n", arguments.ports[i].c_str(), Fax::SummaryLine("fax send", reports[i]).c_str());
        confirmed += reports[i].outcome == Fax::SessionOutcome::Confirmed ? 1 : 0;
        total += reports[i].seconds;
        longest = std::max(longest, reports[i].seconds);
    }
    std::printf("channels: %u, confirmed: %u, mean session %.2f s, longest %.2f s\n",
                static_cast<unsigned>(reports.size()), static_cast<unsigned>(confirmed), total / reports.size(),
                longest);
    if (arguments.callTimes) FaxChannels::PrintCallTimes(stdout);
    return confirmed == reports.size() ? 0 : 1;
}
