// Checks on a scenario's raw text that come before the TOML parser sees it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cabsim {

// Text as Windows editors and spreadsheets save it. Returns the text without what they add
// around it: a UTF-8 byte-order mark at the start (Notepad's "UTF-8 with BOM", PowerShell 5) and
// Ctrl-Z at the end (the end-of-file mark of old DOS tools).
std::string_view WithoutWindowsMarks(std::string_view text);

// The text is UTF-16 (Notepad's "Unicode", PowerShell 5's `>`): a UTF-16 byte-order mark, or the
// zero bytes of ASCII letters in UTF-16 at the start.
bool IsUtf16(std::string_view text);

// Every byte belongs to a UTF-8 character and none is a control character other than tab, line
// feed and carriage return. False with the line and column (1-based, in bytes) of the first that
// does not and its offset `at`: an ASCII byte there is a control character, any other is not UTF-8.
bool PlainUtf8(std::string_view text, size_t& line, size_t& column, size_t& at);

}  // namespace cabsim
