// Reader of a file's version resource: loads the whole resource once and answers
// string queries ("FileVersion", "CompanyName", ...) from that copy.
#pragma once
#include <cstdint>
#include <memory>

namespace OrvikUtils {

// The operations, in this slot order; objects are deleted through this base.
class AFileVersionInfo {
public:
    virtual ~AFileVersionInfo() {}
    // A zero-terminated text inside the object's data, valid while the object lives; or null.
    virtual const wchar_t* GetString(const wchar_t* name) = 0;
    virtual const wchar_t* GetCompanyName() = 0;
    virtual const wchar_t* GetFileDescription() = 0;
    virtual const wchar_t* GetFileVersion() = 0;
    virtual const wchar_t* GetProductName() = 0;
    virtual const wchar_t* GetProductVersion() = 0;
};

class CFileVersionInfo : public AFileVersionInfo {
public:
    // path may be null; an object without version data answers null to every query.
    explicit CFileVersionInfo(const wchar_t* path);
    ~CFileVersionInfo() override;
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    // When several translations carry the name, the last one in the table wins.
    // A name too long for the query path (see kQueryPathChars) finds nothing.
    const wchar_t* GetString(const wchar_t* name) override;
    const wchar_t* GetCompanyName() override;
    const wchar_t* GetFileDescription() override;
    const wchar_t* GetFileVersion() override;
    const wchar_t* GetProductName() override;
    const wchar_t* GetProductVersion() override;

    // "\StringFileInfo\llllcccc\<name>" is built in a buffer of this many characters,
    // terminator included.
    static constexpr size_t kQueryPathChars = 260;

private:
    // One entry of "\VarFileInfo\Translation".
    struct Translation {
        uint16_t language;
        uint16_t codePage;
    };
    static_assert(sizeof(Translation) == 4, "a translation entry is two 16-bit values");

    uint32_t m_translationCount = 0;
    std::unique_ptr<uint8_t[]> m_versionData;
    const Translation* m_translations = nullptr;  // points into m_versionData
};

}  // namespace OrvikUtils
