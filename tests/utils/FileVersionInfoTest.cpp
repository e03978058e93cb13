#include "utils/FileVersionInfo.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ProgramFile.h"

using OrvikUtils::AFileVersionInfo;
using OrvikUtils::CFileVersionInfo;

namespace {

std::wstring TextOrNull(const wchar_t* text) { return text ? std::wstring(text) : L"<null>"; }

// The resource-carrying programs are built beside this test program.
std::unique_ptr<AFileVersionInfo> Load(const wchar_t* fileName) {
    return std::make_unique<CFileVersionInfo>(TrelwinTest::BesideProgram(fileName).c_str());
}

const std::wstring kNameThatFits = L"Long" + std::wstring(230, L'x');
const std::wstring kNameTooLong = L"Long" + std::wstring(231, L'y');

struct StringCase {
    const wchar_t* file;
    std::wstring name;
    const wchar_t* expected;  // L"<null>" when nothing is found
};

void PrintTo(const StringCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::wstring(c.file)) << " " << ::testing::PrintToString(c.name.substr(0, 16));
}

class VersionStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(VersionStrings, AnswerFromTheVersionResource) {
    const StringCase& c = GetParam();
    auto info = Load(c.file);
    EXPECT_EQ(TextOrNull(info->GetString(c.name.c_str())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionStrings,
                         ::testing::Values(
                             // The last translation in the table that has the string wins.
                             StringCase{L"version_two_translations.exe", L"FileVersion", L"2.0-second"},
                             // A string only the first translation has is still found.
                             StringCase{L"version_two_translations.exe", L"OnlyInFirst", L"first-only"},
                             StringCase{L"version_first_only.exe", L"FileVersion", L"3.0-only-first"},
                             StringCase{L"version_two_translations.exe", L"NoSuchString", L"<null>"},
                             // The partial last entry of a 6-byte translation table is no translation.
                             StringCase{L"version_partial_entry.exe", L"FileVersion", L"1.0-raw"},
                             // String tables without a translation table are not reachable.
                             StringCase{L"version_no_translation.exe", L"FileVersion", L"<null>"},
                             // A query path of 259 characters works; one that does not fit finds nothing.
                             StringCase{L"version_first_only.exe", kNameThatFits, L"fits"},
                             StringCase{L"version_first_only.exe", kNameTooLong, L"<null>"},
                             // A program without a version resource, and a file that does not exist.
                             StringCase{L"fileversion_tests.exe", L"FileVersion", L"<null>"},
                             StringCase{L"no_such_file.exe", L"FileVersion", L"<null>"}));

TEST(FileVersionInfo, NamedGettersAskForTheirStrings) {
    auto info = Load(L"version_two_translations.exe");
    EXPECT_EQ(TextOrNull(info->GetCompanyName()), L"Company-407");
    EXPECT_EQ(TextOrNull(info->GetFileDescription()), L"Description-407");
    EXPECT_EQ(TextOrNull(info->GetFileVersion()), L"2.0-second");
    EXPECT_EQ(TextOrNull(info->GetProductName()), L"Product-407");
    EXPECT_EQ(TextOrNull(info->GetProductVersion()), L"ProductVersion-407");
}

TEST(FileVersionInfo, NullNameAndNullPathFindNothing) {
    auto loaded = Load(L"version_two_translations.exe");
    EXPECT_EQ(loaded->GetString(nullptr), nullptr);

    CFileVersionInfo empty(nullptr);
    EXPECT_EQ(empty.GetString(L"FileVersion"), nullptr);
    EXPECT_EQ(empty.GetFileVersion(), nullptr);
}

// A subclass that answers GetString itself changes every named getter.
class RenamingVersionInfo : public CFileVersionInfo {
public:
    RenamingVersionInfo() : CFileVersionInfo(nullptr) {}
    const wchar_t* GetString(const wchar_t* name) override {
        m_lastName = name;
        return L"overridden";
    }
    std::wstring m_lastName;
};

TEST(FileVersionInfo, GettersGoThroughTheVirtualGetString) {
    struct Getter {
        const wchar_t* (AFileVersionInfo::*get)();
        const wchar_t* name;
    };
    const Getter getters[] = {
        {&AFileVersionInfo::GetCompanyName, L"CompanyName"},
        {&AFileVersionInfo::GetFileDescription, L"FileDescription"},
        {&AFileVersionInfo::GetFileVersion, L"FileVersion"},
        {&AFileVersionInfo::GetProductName, L"ProductName"},
        {&AFileVersionInfo::GetProductVersion, L"ProductVersion"},
    };
    RenamingVersionInfo info;
    AFileVersionInfo& base = info;
    for (const Getter& g : getters) {
        EXPECT_EQ(TextOrNull((base.*g.get)()), L"overridden") << g.name;
        EXPECT_EQ(info.m_lastName, g.name);
    }
}

}  // namespace
