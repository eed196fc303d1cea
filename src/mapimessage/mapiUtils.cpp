/*
 * Converts raw values from a message into forms the rest can use: text into UTF-8, file times into
 * microseconds, bytes into hex and stored names into plain base names. The two text conversions
 * treat bad input differently: ill-formed UTF-16 throws, while code-page text gets a replacement
 * mark for each bad byte and goes on. Code-page text runs through an iconv handle that is opened
 * for the call and closed at its end, so calls share no changing state.
 */
#include "mapimessage/mapiUtils.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include <fmt/format.h>

namespace MapiMessage {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t FiletimeUnixEpoch = 116444736000000000ULL;
// U+FFFD in UTF-8.
const char ReplacementCharacter[] = "\xEF\xBF\xBD";

// Does not check c, so callers must pass a valid code point and no surrogate. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The iconv name of a Windows code page number.
std::string iconvName(uint32_t codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    // DefaultCodePage must itself never be 20127, or this call would not end.
    case 20127:
        // Plain ASCII cannot be what 8-bit bytes mean; the Windows superset of it reads them best.
        return iconvName(DefaultCodePage);
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 50220:
    case 50221:
    case 50222:
        return "ISO-2022-JP";
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    // 28591 gives ISO-8859-1 and 28599 gives ISO-8859-9.
    if (codePage >= 28591 && codePage <= 28599)
        return fmt::format("ISO-8859-{}", codePage - 28590);
    // 1252 gives "CP1252". The number is not checked; a name iconv does not know is handled in
    // Converter's constructor.
    return fmt::format("CP{}", codePage);
}

// Owns one iconv handle. Copying is deleted because two owners would close it twice, and ok() must
// be true before convert is called.
class Converter
{
public:
    explicit Converter(uint32_t codePage)
    {
        handle = iconv_open("UTF-8", iconvName(codePage).c_str());
        // An unknown code page is read as the default one. If that fails too, the handle stays -1
        // and ok() reports it.
        if (handle == reinterpret_cast<iconv_t>(-1))
            handle = iconv_open("UTF-8", iconvName(DefaultCodePage).c_str());
    }
    ~Converter()
    {
        if (ok())
            iconv_close(handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }

    std::string convert(const std::string& text)
    {
        std::string out;
        // iconv takes a pointer to non-const input, hence the copy.
        std::string input = text;
        char* in = input.data();
        size_t inLeft = input.size();
        char buffer[256];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof(buffer);
            const size_t result = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
            // Appended before the result is looked at, since iconv may have converted some
            // characters before it stopped with an error.
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (result != static_cast<size_t>(-1))
                continue;
            // Only the 256-byte buffer was full. iconv has already moved `in` past what it
            // converted, so the next round goes on from there.
            if (errno == E2BIG)
                continue;
            // An undefined or cut-off byte: mark it and go on with the next one.
            out += ReplacementCharacter;
            // One byte is passed over, so every error shortens the input and the loop ends. Read
            // as UTF-8, the bytes 61 FF 62 give "a", the mark and "b".
            ++in;
            --inLeft;
        }
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        // A null input makes iconv write out what it still holds back from earlier bytes; without
        // this call the last character could be missing in some encodings.
        iconv(handle, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        return out;
    }

private:
    iconv_t handle;
};

} // namespace

std::string hexdump(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Separators go in front of every byte but the first, so 17 bytes make a line of 16 and a
        // line of 1 with nothing trailing.
        if (i != 0)
            out.push_back(i % 16 == 0 ? '\n' : ' ');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// Times before 1970 come out negative, and both branches round towards the epoch: 25 intervals
// after it give 2 microseconds, 25 before it give -2.
SystemTimeMicros ptSystimeToSystemClock(uint64_t filetime)
{
    // Worked in unsigned steps so that no value of the field can overflow; both results fit in 64 bits.
    const int64_t micros = filetime >= FiletimeUnixEpoch
                               ? static_cast<int64_t>((filetime - FiletimeUnixEpoch) / 10)
                               : -static_cast<int64_t>((FiletimeUnixEpoch - filetime) / 10);
    return SystemTimeMicros(std::chrono::microseconds(micros));
}

std::string utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                throw std::range_error("Ill-formed UTF-16 text");
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                               (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            appendUtf8(out, c);
            // Steps over the low half, which the next round would otherwise reject as unpaired.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw std::range_error("Ill-formed UTF-16 text");
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string codePageToUtf8(const std::string& text, uint32_t codePage)
{
    if (text.empty())
        return text;
    Converter converter(codePage);
    if (!converter.ok()) {
        // No converter at all: keep ASCII, mark the rest.
        std::string out;
        for (char c : text) {
            if (static_cast<unsigned char>(c) < 0x80)
                out.push_back(c);
            else
                out += ReplacementCharacter;
        }
        return out;
    }
    return converter.convert(text);
}

// Expects UTF-8, where the bytes of '/' and '\\' never occur inside another character; in some
// code pages they do, so convert first. "C:\dir\a.txt" gives "a.txt", and the result may be empty.
std::string toFileName(const std::string& name)
{
    std::string clean;
    clean.reserve(name.size());
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        clean.push_back(c);
    }
    const auto separator = clean.find_last_of("/\\");
    if (separator != std::string::npos)
        clean.erase(0, separator + 1);
    // Must come after both earlier steps, since either can leave such a name: "a/.." ends as "..",
    // as does ".." with a control character in it.
    if (clean == "." || clean == "..")
        clean.clear();
    return clean;
}

} // namespace MapiMessage
