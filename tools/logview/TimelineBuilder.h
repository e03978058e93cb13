// Turns log records, in file order, into timeline events: an entry line waits on its lane's
// stack until the exit line of the same function pairs with it (entries still open above it
// are left unpaired); an exit with no entry, and entries open at the end, are unpaired too.
// A header block becomes one mark. Open entries are bounded, so memory is too.
#pragma once
#include <cstddef>
#include <map>
#include <vector>

#include "tools/logview/LogRecord.h"
#include "tools/logview/TimelineEvent.h"

namespace LogView {

class TimelineBuilder {
public:
    explicit TimelineBuilder(TimelineSink& sink) : m_sink(sink) {}
    void Add(const LogRecord& record, int64_t timeUs);
    void Finish();

private:
    struct OpenCall {
        std::wstring name;
        int64_t startUs;
        uint64_t line;
        std::wstring original;
    };

    void Enter(const LogRecord& record, const Lane& lane, int64_t timeUs);
    void Leave(const LogRecord& record, const Lane& lane, int64_t timeUs);
    void EmitUnpairedEntry(const Lane& lane, const OpenCall& open, unsigned nesting);
    void AddHeaderLine(const LogRecord& record, const Lane& lane, int64_t timeUs);
    void FlushHeader();
    void EmitMark(const LogRecord& record, const Lane& lane, int64_t timeUs, const char* kind);

    TimelineSink& m_sink;
    std::map<Lane, std::vector<OpenCall>> m_open;  // lanes with open entries only
    size_t m_openCount = 0;
    bool m_inHeader = false;
    TimelineEvent m_header;
    size_t m_headerLines = 0;
};

}  // namespace LogView
