// The logging tests' view of the registry configuration: the writers of
// tests/support/LoggingKeys.h, this program's executable key, and the enable test and
// poll as the entry points meet them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "tests/support/LoggingKeys.h"
#include "tests/support/ProgramFile.h"
#include "utils/Handles.h"

namespace LoggingTests {

using TrelwinTest::CScratchKey;
using TrelwinTest::DeleteTree;
using TrelwinTest::DeleteValue;
using TrelwinTest::KeyExists;
using TrelwinTest::LoggingPath;
using TrelwinTest::WriteDword;
using TrelwinTest::WriteText;
using TrelwinTest::WriteValue;

// The executable's key of this test program (relative to the root), e.g. "x_tests.exe".
inline std::wstring ExecutableKey() { return TrelwinTest::ProgramFileName(); }

// The enable test as the entry points call it: with the module's lock held.
inline bool Enabled(OrvikLogging::CLogModule& module, const wchar_t* source, uint32_t flags,
                    OrvikLogging::CSettingsRecord** governing = nullptr) {
    const auto hold = module.lock.Enter();
    return OrvikLogging::IsLineEnabled(module, source, flags, governing);
}

// Makes the next enable test poll: nothing pending, and the interval passed.
inline void MakePollDue(OrvikLogging::CLogModule& module) {
    module.settingsBlock.View()->pollStamp = ::GetTickCount() - module.pollIntervalMs - 1;
}

// Acts as the log writer after it prepared the file: nothing is pending any more.
inline void SettlePending(OrvikLogging::CLogModule& module) {
    OrvikLogging::CSettingsRecord& defaults = *module.defaultSettings;
    defaults.pending = false;
    if (defaults.logFile) defaults.logFile->pending = false;
}

}  // namespace LoggingTests
