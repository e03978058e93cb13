#include "utils/StringUtils.h"

#include <gtest/gtest.h>

using OrvikUtils::FormatWide;
using OrvikUtils::MakeLowerCase;

TEST(MakeLowerCase, ChangesOnlyAsciiCapitals) {
    std::wstring text = L"FaxCompIO \u00C4\u0130[Z]@";
    MakeLowerCase(text);
    EXPECT_EQ(text, L"faxcompio \u00C4\u0130[z]@");
}

TEST(FormatWide, UsesMicrosoftWideSemantics) {
    wchar_t buffer[64];
    ASSERT_GT(FormatWide(buffer, 64, L"%s|%I64d|%04X", L"wide", -1234567890123LL, 0xBEEFu), 0);
    EXPECT_STREQ(buffer, L"wide|-1234567890123|BEEF");
}

TEST(FormatWide, NeverOverrunsAndReportsCut) {
    wchar_t buffer[8];
    buffer[7] = L'#';
    EXPECT_EQ(FormatWide(buffer, 5, L"%s", L"abcdefgh"), -1);
    EXPECT_EQ(buffer[4], L'\0');
    EXPECT_EQ(buffer[7], L'#');
    EXPECT_EQ(FormatWide(buffer, 5, L"abcd"), 4);
    EXPECT_STREQ(buffer, L"abcd");
}
