/*
 * Turns property values into display text and orders them, with one formatter class per kind of
 * value. Everything starts from valueText, which maps a missing reader to empty text, so later
 * steps handle absent and empty values alike. Sizes and dates then go through sizeOrZero and
 * dateOr, which replace unreadable input with a fallback instead of failing, and this lets a sort
 * run over mixed data. The formatters hold no state, so one instance can serve many definitions.
 */
#include "davlib/PropertyFormatter.h"

#include "common/DateTime.h"
#include "common/FileSize.h"
#include "common/IStructuredReader.h"
#include "common/StringUtil.h"
#include "davlib/PropertyTypes.h"

#include <charconv>
#include <cstdint>
#include <exception>

namespace VelLox::Properties {

namespace {

// Accepts digits only, over the whole text: "12" gives 12, while "12 KB" stops at the blank and
// fails the end check. A sign, a leading blank or a number beyond 64 bits fails as well.
bool toSize(const std::string& text, std::uint64_t& out)
{
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, out);
    return !text.empty() && error == std::errc() && end == last;
}

} // namespace

std::string valueText(const ValueReader& value)
{
    return value ? value->getUtf8() : std::string();
}

std::uint64_t sizeOrZero(const ValueReader& value)
{
    std::uint64_t size = 0;
    return toSize(valueText(value), size) ? size : 0;
}

DateTime dateOr(const ValueReader& value, const DateTime& now)
{
    const std::string text = valueText(value);
    // Absent text is answered before parsing, so an empty value does not cost a thrown and caught
    // exception.
    if (text.empty())
        return now;
    try {
        return datetimeFromString(text);
    } catch (const std::exception&) {
        return now;
    }
}

std::shared_ptr<const PropertyFormatter> StringPropertyFormatter::instance()
{
    // Built on the first call and shared from then on; the language makes this initialization safe
    // when threads race to it.
    static const std::shared_ptr<const PropertyFormatter> formatter =
        std::make_shared<const StringPropertyFormatter>();
    return formatter;
}

std::string StringPropertyFormatter::toString(const ValueReader& value,
                                              const std::shared_ptr<const IPropertyContext>&) const
{
    return valueText(value);
}

int StringPropertyFormatter::compare(const ValueReader& a, const ValueReader& b) const
{
    return StringUtil::compareEx(valueText(a), valueText(b));
}

std::shared_ptr<const PropertyFormatter> FileSizePropertyFormatter::instance()
{
    static const std::shared_ptr<const PropertyFormatter> formatter =
        std::make_shared<const FileSizePropertyFormatter>();
    return formatter;
}

std::string FileSizePropertyFormatter::toString(const ValueReader& value,
                                                const std::shared_ptr<const IPropertyContext>&) const
{
    std::uint64_t size = 0;
    // Unreadable text and a real zero both show as nothing, in line with compare, which also
    // treats them as equal.
    if (!toSize(valueText(value), size) || size == 0)
        return {};
    return FileSize(size).toString();
}

int FileSizePropertyFormatter::compare(const ValueReader& a, const ValueReader& b) const
{
    const std::uint64_t left = sizeOrZero(a);
    const std::uint64_t right = sizeOrZero(b);
    // Compares instead of subtracting: with unsigned sizes 1 - 2 wraps to a huge number, and a
    // 64-bit difference would not fit the int result.
    return left < right ? -1 : (right < left ? 1 : 0);
}

std::shared_ptr<const PropertyFormatter> DateRfc1123PropertyFormatter::instance()
{
    static const std::shared_ptr<const PropertyFormatter> formatter =
        std::make_shared<const DateRfc1123PropertyFormatter>();
    return formatter;
}

std::string DateRfc1123PropertyFormatter::toString(const ValueReader& value,
                                                   const std::shared_ptr<const IPropertyContext>&) const
{
    const std::string text = valueText(value);
    if (text.empty())
        return {};
    try {
        // Reads RFC 1123 text only, whereas the ordering below reads dates through
        // datetimeFromString.
        return StringUtil::trim(DateTime::fromRfc1123(text).toString("%+", true));
    } catch (const std::exception&) {
        return text;
    }
}

int DateRfc1123PropertyFormatter::compare(const ValueReader& a, const ValueReader& b) const
{
    // One reading of the clock for both sides: two absent dates are equal, so a sort sees one order.
    return compareAt(a, b, DateTime());
}

// Both sides fall back to the same moment. If now is 2 March, an empty left side against 1 March
// gives 1, and against 3 March gives -1. Callers sorting a whole list can pass one moment for all
// comparisons, so that undated entries keep one place.
int DateRfc1123PropertyFormatter::compareAt(const ValueReader& a, const ValueReader& b, const DateTime& now)
{
    const DateTime left = dateOr(a, now);
    const DateTime right = dateOr(b, now);
    if (left < right)
        return -1;
    return right < left ? 1 : 0;
}

std::shared_ptr<const PropertyFormatter> UserNamePropertyFormatter::create()
{
    // Makes a new object for each call, unlike the shared instances above.
    return std::make_shared<const UserNamePropertyFormatter>();
}

std::string UserNamePropertyFormatter::toString(const ValueReader& value,
                                                const std::shared_ptr<const IPropertyContext>& context) const
{
    // An absent value is still looked up, as an empty login, so the context decides what is shown
    // for it.
    return context->fullNameForUser(valueText(value));
}

int UserNamePropertyFormatter::compare(const ValueReader& a, const ValueReader& b) const
{
    return StringUtil::compareEx(valueText(a), valueText(b));
}

} // namespace VelLox::Properties
