#include "logging/LineWays.h"

#include "logging/LogFileSink.h"
#include "logging/LogModule.h"
#include "logging/SharedCommit.h"
#include "utils/ScopeExit.h"

namespace OrvikLogging {

namespace {

// A run through the file's ring; false when the ring did not take it.
bool WriteThroughRing(CWriterState& writer, const std::wstring& moduleName, CWaitingLine* first, CWaitingLine* last) {
    CLogFileRecord& record = *first->record;
    const wchar_t* path = record.path.c_str();
    const CSharedResult result = CommitThroughRing(writer.sharedFiles.Shared(path), path, first, last);
    switch (result.outcome) {
        case CSharedOutcome::kWritten: record.size = result.endOffset; return true;
        case CSharedOutcome::kHandedBack:
            KeepUnwritten(writer, record.path, first, last, result.openError);
            return true;
        case CSharedOutcome::kNoMutex:
            WriteToLogFile(writer, moduleName, record, kNoFileOptions, first, last);
            return true;
        case CSharedOutcome::kNotTaken: break;
    }
    return false;
}

// The lines [first, last), all for one file.
void WriteRun(CWriterState& writer, const std::wstring& moduleName, CWaitingLine* first, CWaitingLine* last) {
    CLogFileRecord& record = *first->record;
    const wchar_t* path = record.path.c_str();
    switch (ChooseRunWay(writer, path)) {
        case CRunWay::kAlone: WriteToLogFile(writer, moduleName, record, kNoFileOptions, first, last); return;
        case CRunWay::kRing:
            if (WriteThroughRing(writer, moduleName, first, last)) return;
            break;
        case CRunWay::kFileMutex: break;
    }
    // Without the mutex in time the open goes ahead alone: retried, then kept unwritten.
    const OrvikUtils::MutexHold fileMutex = writer.sharedFiles.LockFile(path);
    WriteToLogFile(writer, moduleName, record, kNoFileOptions, first, last);
}

}  // namespace

CLineWay ChooseLineWay(const CSettingsRecord& settings, const CLineTicket* ticket) {
    const bool waits = ticket && settings.logFile && SizeLimitBytes(settings.options) == 0 &&
                       !(settings.options & LOGO_ELAPSED) && settings.logFile->freshFile == CFreshFileStage::kNone;
    return waits ? CLineWay::kGroupCommit : CLineWay::kDirect;
}

CRunWay ChooseRunWay(CWriterState& writer, const wchar_t* path) {
    if (writer.sharedFiles.Alone(path)) return CRunWay::kAlone;
    return writer.unwrittenLines.empty() ? CRunWay::kRing : CRunWay::kFileMutex;
}

void WriteWaitingLines(CGroupCommit& commit, const CWriterTurn& writer, const std::wstring& moduleName) {
    CWriterState& state = writer.State();
    const uint64_t through = commit.TakeWaiting(writer);
    // Through whatever happens: a line lost to a failure must not keep its caller waiting.
    const OrvikUtils::ScopeExit done([&] {
        state.batch.clear();
        commit.MarkWritten(writer, through);
    });
    CWaitingLine* const end = state.batch.data() + state.batch.size();
    for (CWaitingLine* first = state.batch.data(); first != end;) {
        CWaitingLine* last = first + 1;
        while (last != end && last->record == first->record) ++last;
        WriteRun(state, moduleName, first, last);
        first = last;
    }
}

void CommitLines(CLogModule& module, const CLineTicket& ticket) {
    if (ticket.last == 0) return;
    // Empty when a writer before this one took the lines with its own.
    const CWriterTurn writer = module.commit.AwaitLines(ticket.last);
    if (writer) WriteWaitingLines(module.commit, writer, module.moduleName);
}

}  // namespace OrvikLogging
