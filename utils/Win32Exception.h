// Hardware faults (structured exceptions) as C++ exceptions of the utility library.
#pragma once
#include <windows.h>

#include <cstdint>
#include <exception>

namespace OrvikUtils {

// A structured exception turned into a C++ exception. The std::exception part is
// default-constructed, so what() gives the standard text; the description is wide.
class CWin32Exception : public std::exception {
public:
    explicit CWin32Exception(const EXCEPTION_RECORD& record);
    CWin32Exception(const CWin32Exception& other);
    CWin32Exception& operator=(const CWin32Exception&) = default;
    ~CWin32Exception() override;

    // One of the static texts "Access violation", "Division by zero", "Win32 exception".
    virtual const wchar_t* GetDescription() const;

    const void* Address() const { return m_address; }
    uint32_t Code() const { return m_code; }

private:
    const wchar_t* m_description;
    const void* m_address;
    uint32_t m_code;
};

class CAccessViolation : public CWin32Exception {
public:
    explicit CAccessViolation(const EXCEPTION_RECORD& record);
    CAccessViolation(const CAccessViolation& other) = default;
    CAccessViolation& operator=(const CAccessViolation&) = default;
    ~CAccessViolation() override;

    bool IsWrite() const { return m_write; }
    uintptr_t DataAddress() const { return m_dataAddress; }

private:
    bool m_write;
    uintptr_t m_dataAddress;
};

// CWin32Exception objects alive right now, on every thread; above 0 while a
// translated fault unwinds.
int32_t LiveWin32ExceptionCount();

// The translator: throws CAccessViolation for 0xC0000005, CWin32Exception otherwise.
[[noreturn]] void TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers);

}  // namespace OrvikUtils
