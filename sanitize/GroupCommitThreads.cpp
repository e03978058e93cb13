// The module's group commit (logging/BasicGroupCommit.h) on standard locks, with threads
// logging at once the way the log writer does: most lines handed to the writer under the
// module's lock and waited for without it, some written at once with the writer's turn held
// under the module's lock. Every line must reach the file exactly once, each thread's lines in
// the order it made them, and a waited-for line must be in the file when its wait returns.
// Under ThreadSanitizer, state touched outside the lock that guards it is a race.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/BasicGroupCommit.h"

namespace {

using OrvikLogging::CLineTicket;
using OrvikLogging::CWaitingLine;

struct StdCommitSync {
    using Lock = std::mutex;
    class Scope {
    public:
        explicit Scope(std::mutex& mutex) : lock(mutex) {}
        mutable std::unique_lock<std::mutex> lock;
    };
    class Condition {
    public:
        void Sleep(std::mutex&, const Scope& scope) { m_variable.wait(scope.lock); }
        void WakeAll() { m_variable.notify_all(); }

    private:
        std::condition_variable m_variable;
    };
    using ThreadId = unsigned;  // 0 is no thread's id
    static void Prepare(Lock&) {}
    static ThreadId CurrentThread() {
        static std::atomic<ThreadId> next{1};
        thread_local const ThreadId self = next++;
        return self;
    }
};

constexpr unsigned kThreads = 8;
constexpr unsigned kLinesPerThread = 2000;
constexpr unsigned kEveryDirectLine = 7;  // one line in this many is written at once

struct FileLine {
    unsigned thread;
    unsigned line;
};

struct TestWriterState {
    std::vector<CWaitingLine> batch;
    std::vector<FileLine> file;  // what reached the file, in order
};

using Commit = OrvikLogging::BasicGroupCommit<StdCommitSync, TestWriterState>;

std::wstring LineText(unsigned thread, unsigned line) { return std::to_wstring(thread) + L" " + std::to_wstring(line); }

class Logger {
public:
    void Log(unsigned thread, unsigned line) {
        CLineTicket ticket;
        {
            const std::lock_guard<std::mutex> module(m_module);
            if (line % kEveryDirectLine == 0) {
                const Commit::Turn writer = m_commit.HoldWriter();
                WriteWaiting(writer);
                Write(writer, LineText(thread, line));
                return;
            }
            m_commit.Add(nullptr, LineText(thread, line), ticket);
        }
        const Commit::Turn writer = m_commit.AwaitLines(ticket.last);
        if (writer) WriteWaiting(writer);
        EXPECT_TRUE(m_through[thread * kLinesPerThread + line].load()) << "thread " << thread << " line " << line;
    }
    // With every thread joined.
    const std::vector<FileLine>& File() {
        const Commit::Turn writer = m_commit.HoldWriter();
        return writer.State().file;
    }

private:
    void WriteWaiting(const Commit::Turn& writer) {
        const uint64_t through = m_commit.TakeWaiting(writer);
        for (const CWaitingLine& waiting : writer.State().batch) Write(writer, waiting.text);
        writer.State().batch.clear();
        m_commit.MarkWritten(writer, through);
    }
    void Write(const Commit::Turn& writer, const std::wstring& text) {
        FileLine line{};
        ASSERT_EQ(std::swscanf(text.c_str(), L"%u %u", &line.thread, &line.line), 2);
        writer.State().file.push_back(line);
        m_through[line.thread * kLinesPerThread + line.line] = true;
    }

    std::mutex m_module;
    Commit m_commit;
    std::vector<std::atomic<bool>> m_through = std::vector<std::atomic<bool>>(kThreads * kLinesPerThread);
};

TEST(GroupCommitThreads, EveryLineOnceInItsThreadsOrder) {
    Logger logger;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (unsigned line = 0; line < kLinesPerThread; ++line) logger.Log(t, line);
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::vector<unsigned> nextLine(kThreads, 0);
    for (const FileLine& line : logger.File()) {
        ASSERT_LT(line.thread, kThreads);
        ASSERT_EQ(line.line, nextLine[line.thread]) << "thread " << line.thread;
        ++nextLine[line.thread];
    }
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(nextLine[t], kLinesPerThread) << "thread " << t;
}

}  // namespace
