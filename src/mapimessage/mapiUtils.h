#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace MapiMessage {

using SystemTimeMicros = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// Two lower-case hex digits per byte, separated by a space, with a newline instead of the space before
// every sixteenth byte.
std::string hexdump(const std::vector<unsigned char>& bytes);

// A FILETIME (100-nanosecond intervals since 1601-01-01 UTC) as a point in time.
SystemTimeMicros ptSystimeToSystemClock(uint64_t filetime);

// Little-endian UTF-16 code units to UTF-8; an ill-formed sequence (a lone surrogate) throws
// std::range_error.
std::string utf16ToUtf8(const std::u16string& text);

// The message code page a file uses when it names none.
constexpr uint32_t DefaultCodePage = 1252;

// Text in the Windows code page `codePage` as UTF-8. Bytes the code page does not define become U+FFFD;
// a code page this system cannot convert is read as the default one.
std::string codePageToUtf8(const std::string& text, uint32_t codePage);

// A name taken from a message made safe to use as the name of a file in a folder of our choosing:
// control characters are dropped, only the part after the last "/" or "\" is kept, and "." or ".."
// alone gives the empty string.
std::string toFileName(const std::string& name);

} // namespace MapiMessage
