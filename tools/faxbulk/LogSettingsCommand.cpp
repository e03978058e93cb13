#include "tools/faxbulk/LogSettingsCommand.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <cstdio>

#include "tools/common/NumberArgument.h"
#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/faxbulk/Usage.h"
#include "tools/faxbulk/LogFlagNames.h"
#include "utils/Handles.h"

namespace FaxBulk {

namespace {

const wchar_t kLoggingRoot[] = L"Software\\Daxtel\\Orvik\\Logging";
const char kShownRoot[] = "HKCU\\Software\\Daxtel\\Orvik\\Logging";
const wchar_t kFileValue[] = L"LogFileName";
const wchar_t kOptionsValue[] = L"LogOptions";
const wchar_t kCategoriesValue[] = L"LogCategories";
const wchar_t kDetailValue[] = L"LogInfoDetailLevel";
const wchar_t kPollValue[] = L"LogParmsPollTime";
const char kDefaultOptions[] = "date,time,tid,indent,duration";
const char kDefaultCategories[] = "entry,exit,ip,error,header";
const DWORD kMaxValueName = 16384;
const char kExecutableExtension[] = ".exe";

// Which key a command works on, and what it writes there.
struct LogTarget {
    bool all = false;    // the root: every program
    bool force = false;  // a program name without .exe is meant
    std::string program, module, source;
    std::string file, options, categories, detail, poll;
};

int Fail(int code, const std::string& message) {
    fprintf(stderr, "faxbulk log: %s\n", message.c_str());
    return code;
}

std::wstring KeyPath(const LogTarget& target) {
    std::wstring path = kLoggingRoot;
    if (target.all) return path;
    path += L"\\" + Tools::Utf8ToWide(target.program);
    if (!target.module.empty()) path += L"\\" + Tools::Utf8ToWide(target.module);
    if (!target.source.empty()) path += L"\\" + Tools::Utf8ToWide(target.source);
    return path;
}

// Source-file subkeys are matched by lower-cased names without folder or extension.
std::string SourceKeyName(std::string name) {
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

bool ParseTarget(const std::vector<std::string>& args, size_t first, LogTarget& target, std::string& error) {
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* field = a == "--module"       ? &target.module
                             : a == "--source"     ? &target.source
                             : a == "--file"       ? &target.file
                             : a == "--options"    ? &target.options
                             : a == "--categories" ? &target.categories
                             : a == "--detail"     ? &target.detail
                             : a == "--poll"       ? &target.poll
                                                   : nullptr;
        if (a == "--all") {
            target.all = true;
        } else if (a == "--force") {
            target.force = true;
        } else if (field) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            *field = args[++i];
        } else if (a.compare(0, 2, "--") != 0 && target.program.empty()) {
            target.program = a;
        } else {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
    }
    if (target.all == !target.program.empty()) {
        error = "name one program (for example faxapp.exe) or --all";
        return false;
    }
    if (target.all && (!target.module.empty() || !target.source.empty())) {
        error = "--module and --source belong to a program, not to --all";
        return false;
    }
    if (!target.source.empty() && target.module.empty()) {
        error = "--source needs --module (for this DLL: --module KavrelFaxAPI)";
        return false;
    }
    target.source = SourceKeyName(target.source);
    return true;
}

// The registry returns its error instead of leaving it as the last error; a failure is
// kept there, so that the message can name it.
bool Succeeded(LSTATUS status) {
    if (status != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const wchar_t* name, uint32_t value) {
    DWORD data = value;
    return Succeeded(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)));
}

bool SetText(HKEY key, const wchar_t* name, const std::string& value) {
    std::wstring wide = Tools::Utf8ToWide(value);
    DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return Succeeded(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes));
}

std::string UserKeyName(const std::wstring& path) { return "HKEY_CURRENT_USER\\" + Tools::WideToUtf8(path); }

bool ParseCount(const std::string& text, const char* what, uint32_t& value, std::string& error) {
    uint64_t number = 0;
    if (!Tools::ParseNumberArgument(text, UINT32_MAX, Tools::NumberBase::kDecimalOrHex, number)) {
        error = Tools::NumberArgumentError(what, std::string(what) + " must be a number", text, UINT32_MAX,
                                           Tools::NumberBase::kDecimalOrHex);
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

bool EndsWithIgnoringCase(const std::string& text, const char* end) {
    const size_t length = strlen(end);
    return text.size() >= length && _stricmp(text.c_str() + text.size() - length, end) == 0;
}

// The program key is matched by the executable's file name with its extension.
bool CheckProgramName(const LogTarget& target, std::string& error) {
    if (target.all || target.force || EndsWithIgnoringCase(target.program, kExecutableExtension)) return true;
    error = "\"" + target.program + "\" is no executable's file name, so its settings would never apply (say " +
            target.program + kExecutableExtension + ", or --force for this name)";
    return false;
}

// The DLL queues its lines while the log file's folder is missing: say so at once.
void WarnOfMissingFolder(const std::string& file) {
    std::wstring expanded(MAX_PATH, L'\0');
    const DWORD length = ExpandEnvironmentStringsW(Tools::Utf8ToWide(file).c_str(), &expanded[0], MAX_PATH);
    if (length == 0 || length > MAX_PATH) return;
    expanded.resize(length - 1);
    if (PathIsFileSpecW(expanded.c_str())) return;
    PathRemoveFileSpecW(&expanded[0]);
    expanded.resize(wcslen(expanded.c_str()));
    const DWORD attributes = GetFileAttributesW(expanded.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    fprintf(stderr, "faxbulk log: warning: the folder %s does not exist; no log file is written until it does\n",
            Tools::WideToUtf8(expanded).c_str());
}

OrvikUtils::UniqueKey CreateKey(const std::wstring& path) {
    OrvikUtils::UniqueKey key;
    if (!Succeeded(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr))) {
        key.release();
    }
    return key;
}

// The four settings values of one level, with defaults for what is not given.
int WriteSettings(const LogTarget& target) {
    std::string error;
    uint32_t options = 0, categories = 0, detail = 0, poll = 0;
    bool isSource = !target.source.empty();
    if (!ParseBitList(BitWord::Options, target.options.empty() ? kDefaultOptions : target.options, options, error) ||
        !ParseBitList(BitWord::Categories, target.categories.empty() ? kDefaultCategories : target.categories,
                      categories, error) ||
        (!target.detail.empty() && !ParseCount(target.detail, "--detail", detail, error)) ||
        (!target.poll.empty() && !ParseCount(target.poll, "--poll", poll, error))) {
        return Fail(kExitUsage, error);
    }
    std::string file = target.file;
    if (file.empty() && !isSource) {
        file = "%TEMP%\\" + (target.all ? std::string("orvik") : target.program.substr(0, target.program.find('.'))) +
               ".log";
    }
    if (!file.empty()) WarnOfMissingFolder(file);
    OrvikUtils::UniqueKey key = CreateKey(KeyPath(target));
    bool ok = key && SetDword(key.get(), kOptionsValue, options) && SetDword(key.get(), kCategoriesValue, categories) &&
              (target.detail.empty() || SetDword(key.get(), kDetailValue, detail)) &&
              (file.empty() || SetText(key.get(), kFileValue, file));
    if (ok && !target.poll.empty()) {
        OrvikUtils::UniqueKey root = CreateKey(kLoggingRoot);
        ok = root && SetDword(root.get(), kPollValue, poll);
    }
    return ok ? kExitOk
              : Fail(kExitRegistry, "cannot write the settings to " + UserKeyName(KeyPath(target)) + ": " +
                                        Tools::SystemErrorText(GetLastError()));
}

// A program's levels go with their subkeys; for --all only the root's own values go.
int RemoveSettings(const LogTarget& target) {
    if (!target.all) {
        LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath(target).c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return Fail(kExitRegistry, "cannot remove the settings " + UserKeyName(KeyPath(target)) + ": " +
                                           Tools::SystemErrorText(static_cast<DWORD>(status)));
        }
        return kExitOk;
    }
    OrvikUtils::UniqueKey root;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLoggingRoot, 0, KEY_SET_VALUE, root.put()) != ERROR_SUCCESS) {
        root.release();
        return kExitOk;
    }
    for (const wchar_t* name : {kFileValue, kOptionsValue, kCategoriesValue, kDetailValue, kPollValue}) {
        RegDeleteValueW(root.get(), name);
    }
    return kExitOk;
}

void PrintValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    std::string shownName = Tools::WideToUtf8(name);
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value = *reinterpret_cast<const DWORD*>(data.data());
        bool options = _wcsicmp(name.c_str(), kOptionsValue) == 0;
        bool categories = _wcsicmp(name.c_str(), kCategoriesValue) == 0;
        if (options || categories) {
            printf("  %-20s REG_DWORD  0x%08lX (%s)\n", shownName.c_str(), value,
                   DescribeBits(options ? BitWord::Options : BitWord::Categories, value).c_str());
        } else {
            printf("  %-20s REG_DWORD  %lu\n", shownName.c_str(), value);
        }
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        text.erase(std::find(text.begin(), text.end(), L'\0'), text.end());
        printf("  %-20s %s  %s\n", shownName.c_str(), type == REG_SZ ? "REG_SZ   " : "REG_EXPAND_SZ (ignored)",
               Tools::WideToUtf8(text).c_str());
    } else {
        printf("  %-20s type %lu, %zu bytes (ignored)\n", shownName.c_str(), type, data.size());
    }
}

void ShowKey(HKEY parent, const std::wstring& path, const std::string& shownPath) {
    OrvikUtils::UniqueKey key;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        key.release();
        printf("%s: no settings\n", shownPath.c_str());
        return;
    }
    printf("%s\n", shownPath.c_str());
    std::vector<wchar_t> name(kMaxValueName);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = kMaxValueName, type = 0, size = 0;
        if (RegEnumValueW(key.get(), i, name.data(), &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size);
        nameLength = kMaxValueName;
        if (RegEnumValueW(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        PrintValue(std::wstring(name.data(), nameLength), type, data);
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = kMaxValueName;
        if (RegEnumKeyExW(key.get(), i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::wstring child(name.data(), nameLength);
        ShowKey(key.get(), child, shownPath + "\\" + Tools::WideToUtf8(child));
    }
}

int Show(const std::string& program) {
    std::wstring path = kLoggingRoot;
    std::string shown = kShownRoot;
    if (!program.empty()) {
        // The root's own values apply to every program; show them first.
        OrvikUtils::UniqueKey root;
        printf("%s (all programs)\n", kShownRoot);
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kLoggingRoot, 0, KEY_READ, root.put()) == ERROR_SUCCESS) {
            std::vector<BYTE> data(sizeof(DWORD));
            for (const wchar_t* name : {kFileValue, kOptionsValue, kCategoriesValue, kDetailValue, kPollValue}) {
                DWORD type = 0, size = 0;
                if (RegQueryValueExW(root.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
                data.resize(size);
                if (RegQueryValueExW(root.get(), name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
                    PrintValue(name, type, data);
                }
            }
        } else {
            root.release();
        }
        path += L"\\" + Tools::Utf8ToWide(program);
        shown += "\\" + program;
    }
    ShowKey(HKEY_CURRENT_USER, path, shown);
    return kExitOk;
}

}  // namespace

int RunLogCommand(const std::vector<std::string>& args) {
    if (args.empty()) return Fail(kExitUsage, "say on, off or show (faxbulk --help)");
    const std::string& verb = args[0];
    if (verb == "show") {
        if (args.size() > 2) return Fail(kExitUsage, "show takes at most a program name");
        return Show(args.size() == 2 ? args[1] : std::string());
    }
    if (verb != "on" && verb != "off") {
        return Fail(kExitUsage, "unknown log command \"" + verb + "\"" + kSeeHelp);
    }
    LogTarget target;
    std::string error;
    if (!ParseTarget(args, 1, target, error) || (verb == "on" && !CheckProgramName(target, error))) {
        return Fail(kExitUsage, error);
    }
    int code = verb == "on" ? WriteSettings(target) : RemoveSettings(target);
    if (code != kExitOk) return code;
    printf("logging %s for %s\n", verb == "on" ? "on" : "off", target.all ? "all programs" : target.program.c_str());
    return Show(target.all ? std::string() : target.program);
}

}  // namespace FaxBulk
