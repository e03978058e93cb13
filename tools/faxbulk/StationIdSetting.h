// The station identity faxbulk uses when no --id is given: the value StationId (a string)
// under HKCU\Software\Trelwin\faxbulk, set once per user.
#pragma once
#include <string>

namespace FaxBulk {

constexpr wchar_t kSettingsKey[] = L"Software\\Trelwin\\faxbulk";
constexpr wchar_t kStationIdValue[] = L"StationId";

struct StationIdSetting {
    std::string value;    // the registry's text; empty when there is none
    std::string refused;  // why value is no station identity; empty when it is one or there is none
    // The identity to send: empty (20 blanks on the line) when there is none or it is refused.
    std::string Id() const { return refused.empty() ? value : std::string(); }
};

StationIdSetting ReadStationIdSetting();

}  // namespace FaxBulk
