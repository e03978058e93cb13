// JSON strings made from UTF-16 text: UTF-8, with quotes, backslashes and control
// characters escaped; for a page, '<', '>', '&' too (as \u escapes), so that the text can
// stand inside an HTML script block. A lone surrogate becomes U+FFFD.
#pragma once
#include <string>

namespace LogView {

enum class JsonFor { Data, Page };

void AppendJsonString(std::string& out, const std::wstring& text, JsonFor use = JsonFor::Data);
void AppendJsonString(std::string& out, const char* text, JsonFor use = JsonFor::Data);
void AppendJsonNumber(std::string& out, long long value);

}  // namespace LogView
