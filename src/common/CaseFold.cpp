/*
 * Folds names code point by code point and compares the folded results, so case does not count in
 * equalIgnoringCase.
 */
#include "common/CaseFold.h"

#include <unicode/uchar.h>
#include <utf8.h>

#include <cctype>
#include <cstdint>
#include <iterator>

namespace VelLox {

std::string foldCase(std::string_view utf8)
{
    std::string folded;
    folded.reserve(utf8.size());
    auto at = utf8.begin();
    while (at != utf8.end()) {
        const auto start = at;
        std::uint32_t point = 0;
        // A broken sequence gives up only its first byte and decoding resumes at the next, so the
        // bytes FF 41 become FF 61.
        if (utf8::internal::validate_next(at, utf8.end(), point) != utf8::internal::UTF8_OK) {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(*start)));
            at = start + 1;
            continue;
        }
        utf8::unchecked::append(
            static_cast<std::uint32_t>(u_foldCase(static_cast<UChar32>(point), U_FOLD_CASE_DEFAULT)),
            std::back_inserter(folded));
    }
    return folded;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return foldCase(a) == foldCase(b);
}

} // namespace VelLox
