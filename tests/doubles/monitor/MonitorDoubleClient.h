// The test side of the monitor double: registering its classes in the prefix and
// reading its journal. Wine's COM runtime reads classes from HKLM\Software\Classes
// only, so that is where the double is registered.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/doubles/monitor/MonitorJournal.h"
#include "tests/support/ModuleExport.h"
#include "tests/support/ProgramFile.h"
#include "utils/Handles.h"

namespace MonitorDouble {

// Registration and Journal use this same path, so COM and the test reach one loaded module and
// with it one journal.
inline std::wstring DoublePath() { return TrelwinTest::BesideProgram(MONITOR_DOUBLE_FILE_NAME); }

inline bool RegisterClass(const wchar_t* classId) {
    std::wstring keyPath = std::wstring(L"Software\\Classes\\CLSID\\") + classId + L"\\InprocServer32";
    OrvikUtils::UniqueKey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    std::wstring server = DoublePath();
    const wchar_t model[] = L"Both";
    return ::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                            static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
           ::RegSetValueExW(key.get(), L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                            sizeof(model)) == ERROR_SUCCESS;
}

// Both classes the double serves; the same values every time, so test programs
// running side by side may all register them.
inline bool Register() {
    return RegisterClass(MONITOR_DOUBLE_CLSID_TEXT) && RegisterClass(MONITOR_DOUBLE_OTHER_CLSID_TEXT);
}

// A copy of one record that stays valid after the journal is cleared. texts and lengths run in
// parallel, and a length of -1 marks a null BSTR, whose text is empty here.
struct Call {
    int kind = 0;
    int object = 0;
    DWORD threadId = 0;
    std::vector<std::wstring> texts;
    std::vector<int> lengths;
    long result = 0;
};

// The double's journal. Loads the double itself (COM then finds it loaded).
class Journal {
public:
    // A missing DLL or export leaves null pointers behind instead of failing. Check IsLoaded()
    // before using the other methods, which call through the pointers unchecked.
    Journal() : m_module(::LoadLibraryW(DoublePath().c_str())) {
        if (!m_module) return;
        m_count = Find<int (*)()>("MonitorJournalCount");
        m_read = Find<int (*)(int, MonitorCallRecord*)>("MonitorJournalRead");
        m_clear = Find<void (*)()>("MonitorJournalClear");
        m_arm = Find<void (*)(int, int)>("MonitorArm");
        m_live = Find<int (*)()>("MonitorLiveObjects");
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool IsLoaded() const { return m_count && m_read && m_clear && m_arm && m_live; }
    void Clear() { m_clear(); }
    void Arm(int kind, int action) { m_arm(kind, action); }
    // Needed between tests, because an armed action stays in force until it is replaced and
    // clearing the journal does not touch it.
    void DisarmAll() {
        for (int kind = 0; kind <= MONITOR_CALL_EXIT_NOTIFY; ++kind) m_arm(kind, MONITOR_ACT_NORMALLY);
    }
    int LiveObjects() const { return m_live(); }

    std::vector<Call> Calls() const {
        std::vector<Call> calls;
        // The count is taken once, so calls journaled while the copy runs are left out.
        int count = m_count();
        for (int i = 0; i < count; ++i) {
            MonitorCallRecord record{};
            // The double refuses an index at or past its current count, which happens here if the
            // journal was cleared after the count was taken.
            if (!m_read(i, &record)) break;
            Call call;
            call.kind = record.kind;
            call.object = record.object;
            call.threadId = record.threadId;
            call.result = record.result;
            for (int t = 0; t < record.textCount && t < 2; ++t) {
                call.lengths.push_back(record.textLength[t]);
                // The text may be shorter than its length says: a BSTR of 200 characters gives
                // length 200 and 127 characters here.
                call.texts.push_back(record.textLength[t] < 0 ? std::wstring() : std::wstring(record.text[t]));
            }
            calls.push_back(call);
        }
        return calls;
    }

    // "Start(a,b) EntryNotify(x) Release ..." : a compact picture for assertions.
    std::wstring Summary() const {
        std::wstring summary;
        for (const Call& call : Calls()) {
            if (!summary.empty()) summary += L' ';
            summary += KindName(call.kind);
            // These two carry no texts and stand without parentheses. Other kinds get them even
            // when empty, so a run can read "Create Start(a,<null>) Other() Release".
            if (call.kind == MONITOR_CALL_RELEASE || call.kind == MONITOR_CALL_CREATE) continue;
            summary += L'(';
            for (size_t t = 0; t < call.texts.size(); ++t) {
                if (t) summary += L',';
                // Keeps a null BSTR apart from an empty one, which prints as nothing:
                // "Start(,<null>)".
                summary += call.lengths[t] < 0 ? L"<null>" : call.texts[t];
            }
            summary += L')';
        }
        return summary;
    }

    static const wchar_t* KindName(int kind) {
        switch (kind) {
            case MONITOR_CALL_RELEASE: return L"Release";
            case MONITOR_CALL_START: return L"Start";
            case MONITOR_CALL_STOP: return L"Stop";
            case MONITOR_CALL_CLASS_NOTIFY: return L"ClassNotify";
            case MONITOR_CALL_ENTRY_NOTIFY: return L"EntryNotify";
            case MONITOR_CALL_EXIT_NOTIFY: return L"ExitNotify";
            case MONITOR_CALL_CREATE: return L"Create";
            // In practice the reserved slots, since the double does not journal QueryInterface or
            // AddRef.
            default: return L"Other";
        }
    }

private:
    template <typename F>
    F Find(const char* name) {
        return TrelwinTest::ExportOf<F>(m_module.get(), name);
    }

    // The function pointers below lead into this module and are valid while it stays loaded.
    OrvikUtils::UniqueModule m_module;
    int (*m_count)() = nullptr;
    int (*m_read)(int, MonitorCallRecord*) = nullptr;
    void (*m_clear)() = nullptr;
    void (*m_arm)(int, int) = nullptr;
    int (*m_live)() = nullptr;
};

}  // namespace MonitorDouble
