#include "logging/SharedMemBlock.h"

#include "utils/StringUtils.h"

namespace OrvikLogging {

namespace {
constexpr size_t kProcessIdChars = 50;
}

std::wstring MakeBlockNameBase(const wchar_t* word) {
    std::wstring base;
    GetOwnModuleBaseName(base);
    wchar_t processId[kProcessIdChars] = {};
    OrvikUtils::FormatWide(processId, kProcessIdChars, L"[%ld]", static_cast<long>(::GetCurrentProcessId()));
    return base + processId + word;
}

}  // namespace OrvikLogging
