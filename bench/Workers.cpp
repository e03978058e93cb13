#include "bench/Workers.h"

#include <memory>

#include "bench/DirectLoopStream.h"
#include "bench/Fail.h"

namespace Bench {

namespace {

class ProductPairWorker : public Worker {
public:
    ProductPairWorker(const Tools::ProductLibrary& library, uint64_t pairs, uint64_t unitsPerCall)
        : m_library(library), m_pairs(pairs), m_unitsPerCall(unitsPerCall) {}
    void Prepare() override {
        if (!m_library.OpenBulk("loop")) Fail("OpenBulk(\"loop\") failed");
    }
    uint64_t Run() override {
        RunProductPairs(m_library, m_pairs);
        return 2 * m_pairs * m_unitsPerCall;
    }
    void Finish() override { m_library.CloseBulk(); }

private:
    const Tools::ProductLibrary& m_library;
    uint64_t m_pairs;
    uint64_t m_unitsPerCall;
};

class DirectPairWorker : public Worker {
public:
    DirectPairWorker(ModuleLock& lock, const NamedMutex& mutex, uint64_t pairs)
        : m_lock(lock), m_mutex(mutex), m_pairs(pairs) {}
    void Prepare() override { m_device = std::make_unique<DirectLoopStream>(); }
    uint64_t Run() override {
        unsigned char buffer[kPairBytes] = {};
        Kavrel::Stream* stream = m_device->stream();
        for (uint64_t i = 0; i < m_pairs; ++i) {
            Kavrel::Count done = 0;
            PassEnableTest(m_lock, m_mutex);
            Kavrel::Write(stream, buffer, kPairBytes, &done);
            PassEnableTest(m_lock, m_mutex);
            PassEnableTest(m_lock, m_mutex);
            Kavrel::Read(stream, buffer, kPairBytes, &done);
            PassEnableTest(m_lock, m_mutex);
        }
        return 2 * m_pairs;
    }
    void Finish() override { m_device.reset(); }

private:
    ModuleLock& m_lock;
    const NamedMutex& m_mutex;
    uint64_t m_pairs;
    std::unique_ptr<DirectLoopStream> m_device;
};

class RawLineWorker : public Worker {
public:
    RawLineWorker(const RawLineWriter& writer, uint64_t lines) : m_writer(writer), m_lines(lines) {}
    uint64_t Run() override {
        for (uint64_t i = 0; i < m_lines; ++i) m_writer.WriteLine();
        return m_lines;
    }

private:
    const RawLineWriter& m_writer;
    uint64_t m_lines;
};

}  // namespace

void RunProductPairs(const Tools::ProductLibrary& library, uint64_t pairs) {
    unsigned char buffer[kPairBytes] = {};
    for (uint64_t i = 0; i < pairs; ++i) {
        TrelCount length = kPairBytes;
        library.WriteBulk(buffer, &length);
        length = kPairBytes;
        library.ReadBulk(buffer, &length);
    }
}

WorkerFactory ProductPairs(const Tools::ProductLibrary& library, uint64_t pairs, uint64_t unitsPerCall) {
    return
        [&library, pairs, unitsPerCall] { return std::make_unique<ProductPairWorker>(library, pairs, unitsPerCall); };
}

WorkerFactory DirectPairs(ModuleLock& lock, const NamedMutex& mutex, uint64_t pairs) {
    return [&lock, &mutex, pairs] { return std::make_unique<DirectPairWorker>(lock, mutex, pairs); };
}

WorkerFactory RawLines(const RawLineWriter& writer, uint64_t lines) {
    return [&writer, lines] { return std::make_unique<RawLineWorker>(writer, lines); };
}

}  // namespace Bench
