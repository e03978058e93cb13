// faxbulk's station identity from the registry, read in a process whose HKCU is a key of its
// own: the values written here are seen by no other program in the prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tools/faxbulk/StationIdSetting.h"
#include "utils/Handles.h"

namespace {

using FaxBulk::ReadStationIdSetting;
using FaxBulk::StationIdSetting;
using OrvikUtils::UniqueKey;

// HKCU of this process redirected to a key of its own for the scope's length (one below
// HKCU\Software, which is always there, so that nothing is left when it goes).
class PrivateCurrentUser {
public:
    PrivateCurrentUser() : path_(L"Software\\faxbulk_station_id_tests-" + std::to_wstring(::GetCurrentProcessId())) {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) == ERROR_SUCCESS) {
            root_.reset(key);
            overridden_ = ::RegOverridePredefKey(HKEY_CURRENT_USER, key) == ERROR_SUCCESS;
        }
    }
    ~PrivateCurrentUser() {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        root_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    PrivateCurrentUser(const PrivateCurrentUser&) = delete;
    PrivateCurrentUser& operator=(const PrivateCurrentUser&) = delete;
    bool Ready() const { return overridden_; }

private:
    std::wstring path_;
    UniqueKey root_;
    bool overridden_ = false;
};

bool SetValue(DWORD type, const void* data, DWORD size) {
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, FaxBulk::kSettingsKey, FaxBulk::kStationIdValue, type, data, size) ==
           ERROR_SUCCESS;
}

bool SetText(const std::wstring& text) {
    return SetValue(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(StationIdSetting, TheRegistryTextIsTheIdentityWhenItIsOne) {
    struct Case {
        const wchar_t* text;
        std::string id;
        bool refused;
    };
    const Case kCases[] = {
        {L"+1 555 0177", "+1 555 0177", false},
        {L"+1 555 0177 0000 000", "+1 555 0177 0000 000", false},  // 20 characters, the most
        {L"+1 555 0177 0000 0000", "", true},
        {L"+1 555 \u00e9", "", true},
        {L"", "", false},
    };
    const PrivateCurrentUser user;
    ASSERT_TRUE(user.Ready());
    EXPECT_EQ(ReadStationIdSetting().Id(), "");  // no value: no identity, nothing refused
    EXPECT_EQ(ReadStationIdSetting().refused, "");
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        ASSERT_TRUE(SetText(c.text));
        const StationIdSetting setting = ReadStationIdSetting();
        EXPECT_EQ(setting.Id(), c.id);
        EXPECT_EQ(setting.refused.empty(), !c.refused) << setting.refused;
    }
}

TEST(StationIdSetting, ALongTextIsRefusedAndOtherTypesAreNone) {
    const PrivateCurrentUser user;
    ASSERT_TRUE(user.Ready());
    ASSERT_TRUE(SetText(std::wstring(5000, L'7')));
    StationIdSetting setting = ReadStationIdSetting();
    EXPECT_EQ(setting.Id(), "");
    EXPECT_EQ(setting.value.size(), 5000u);
    EXPECT_NE(setting.refused, "");
    const DWORD number = 5550177;
    ASSERT_TRUE(SetValue(REG_DWORD, &number, sizeof number));
    setting = ReadStationIdSetting();
    EXPECT_EQ(setting.Id(), "");
    EXPECT_EQ(setting.refused, "");
}
