// The version resource that trelwinfax32.dll carries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramFile.h"

namespace {

class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring path = TrelwinTest::BesideProgram(L"trelwinfax32.dll");
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u);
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

TEST_F(VersionResource, NamesTheProductAndItsVersion) {
    EXPECT_EQ(Text(L"FileVersion"), L"1.0.0.0");
    EXPECT_EQ(Text(L"ProductName"), L"trelwinfax32");
    EXPECT_EQ(Text(L"OriginalFilename"), L"trelwinfax32.dll");
    EXPECT_FALSE(Text(L"FileDescription").empty());
    EXPECT_FALSE(Text(L"CompanyName").empty());
}

TEST_F(VersionResource, FixedPartMatchesTheTexts) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
