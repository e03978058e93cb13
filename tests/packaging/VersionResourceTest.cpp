// The version resource that trelwinfax32.dll and the tools carry: the version of the
// public header (TRELWINFAX32_VERSION), so the two can never disagree.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramFile.h"
#include "trelwinfax32_version.h"

namespace {

struct Binary {
    const wchar_t* relativePath;
    const wchar_t* fileName;
    DWORD fileType;
};

const Binary kBinaries[] = {
    {L"trelwinfax32.dll", L"trelwinfax32.dll", VFT_DLL},
    {L"reference\\faxbulk.exe", L"faxbulk.exe", VFT_APP},
    {L"reference\\dbgcapture.exe", L"dbgcapture.exe", VFT_APP},
};

class VersionResource : public ::testing::TestWithParam<Binary> {
protected:
    void SetUp() override {
        std::wstring path = TrelwinTest::BesideProgram(GetParam().relativePath);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource in " << testing::PrintToString(path);
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    }
    std::wstring Text(const wchar_t* name) {
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"";
        return std::wstring(value, length ? length - 1 : 0);
    }
    std::vector<BYTE> data;
};

std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

TEST_P(VersionResource, NamesTheProductAndTheHeadersVersion) {
    const std::wstring version = Widen(TRELWINFAX32_VERSION);
    EXPECT_EQ(Text(L"FileVersion"), version + L".0");
    EXPECT_EQ(Text(L"ProductVersion"), version);
    EXPECT_EQ(Text(L"ProductName"), L"trelwinfax32");
    EXPECT_EQ(Text(L"OriginalFilename"), GetParam().fileName);
    EXPECT_FALSE(Text(L"FileDescription").empty());
    EXPECT_FALSE(Text(L"CompanyName").empty());
}

TEST_P(VersionResource, FixedPartMatchesTheHeadersVersion) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS,
              static_cast<DWORD>(TRELWINFAX32_VERSION_MAJOR) << 16 | TRELWINFAX32_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TRELWINFAX32_VERSION_PATCH) << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
}

INSTANTIATE_TEST_SUITE_P(Binaries, VersionResource, ::testing::ValuesIn(kBinaries));

}  // namespace
