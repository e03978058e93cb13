#include "utils/Win32Exception.h"

#include <atomic>

namespace OrvikUtils {

namespace {

std::atomic<int32_t> g_liveCount{0};

constexpr DWORD kAccessViolation = EXCEPTION_ACCESS_VIOLATION;
constexpr DWORD kDivisionByZero = EXCEPTION_INT_DIVIDE_BY_ZERO;
constexpr ULONG_PTR kWriteAccess = 1;

const wchar_t kAccessViolationText[] = L"Access violation";
const wchar_t kDivisionByZeroText[] = L"Division by zero";
const wchar_t kOtherFaultText[] = L"Win32 exception";

const wchar_t* DescriptionOf(DWORD code) {
    switch (code) {
        case kAccessViolation: return kAccessViolationText;
        case kDivisionByZero: return kDivisionByZeroText;
        default: return kOtherFaultText;
    }
}

// A record with fewer information words than asked for yields 0 for the missing ones.
ULONG_PTR InformationWord(const EXCEPTION_RECORD& record, DWORD index) {
    return index < record.NumberParameters && index < EXCEPTION_MAXIMUM_PARAMETERS ? record.ExceptionInformation[index]
                                                                                   : 0;
}

}  // namespace

CWin32Exception::CWin32Exception(const EXCEPTION_RECORD& record)
    : m_description(DescriptionOf(record.ExceptionCode)),
      m_address(record.ExceptionAddress),
      m_code(record.ExceptionCode) {
    g_liveCount.fetch_add(1);
}

CWin32Exception::CWin32Exception(const CWin32Exception& other)
    : std::exception(), m_description(other.m_description), m_address(other.m_address), m_code(other.m_code) {
    g_liveCount.fetch_add(1);
}

CWin32Exception::~CWin32Exception() { g_liveCount.fetch_sub(1); }

const wchar_t* CWin32Exception::GetDescription() const { return m_description; }

CAccessViolation::CAccessViolation(const EXCEPTION_RECORD& record)
    : CWin32Exception(record),
      m_write(InformationWord(record, 0) == kWriteAccess),
      m_dataAddress(InformationWord(record, 1)) {}

CAccessViolation::~CAccessViolation() = default;

int32_t LiveWin32ExceptionCount() { return g_liveCount.load(); }

void TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (code == kAccessViolation) throw CAccessViolation(record);
    throw CWin32Exception(record);
}

}  // namespace OrvikUtils
