/*
 * Implements the value types behind tag definitions: each judges whether a text is an acceptable
 * value, names the formatter that shows it, and identifies itself to a dispatcher. Validation
 * works on raw text and answers false for malformed input instead of throwing. Numbers go through
 * convertWhole, patterns through matches, and pick lists through isChoiceName. The create
 * functions return shared objects, which a PropertyDef then holds and forwards to.
 */
#include "davlib/PropertyTypes.h"

#include "common/StringUtil.h"
#include "davlib/PropertyFormatter.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>

namespace VelLox::Properties {

namespace {

// Strict whole-text conversion: an optional sign, no blanks, no trailing text, in range.
template <typename T> bool convertWhole(const std::string& text, T& out)
{
    // For example "+5" is read as 5, but "+-5" keeps its plus and fails, since skipping it would
    // let -5 through. A lone "+" and empty text fail too.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus but no plus sign.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last && first != last;
}

bool matches(const std::string& regex, const std::string& value)
{
    try {
        return StringUtil::regex_match(regex, value);
    } catch (const std::exception&) {
        // A bad expression from a definition file rejects the value rather than failing the caller.
        return false;
    }
}

bool isLeapYear(int year)
{
    // Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

bool isChoiceName(const PropertyChoice& choice, const std::string& text)
{
    return choice.getValue() == text;
}

const PropertyChoice* PropertyChoiceList::findValue(const std::string& value) const
{
    // Returns the first match whether or not it is allowed. The pointer refers into this list, so
    // adding choices can invalidate it.
    for (const PropertyChoice& choice : *this)
        if (isChoiceName(choice, value))
            return &choice;
    return nullptr;
}

std::shared_ptr<const PropertyFormatter> PropertyBaseType::formatter() const
{
    // The fallback for types with no override of their own: the text is shown as it is and ordered
    // by StringUtil::compareEx, not by any numeric value.
    return StringPropertyFormatter::instance();
}

PropertyTypePtr StringPropertyType::create()
{
    return std::make_shared<StringPropertyType>(std::string());
}

PropertyTypePtr StringPropertyType::create(const std::string& regex)
{
    return std::make_shared<StringPropertyType>(regex);
}

void StringPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    // The overload is picked by the static type of this, which is why each class repeats the same
    // line. Inheriting the function instead would report the value as the parent type.
    dispatcher->process(this);
}

bool StringPropertyType::isValid(const std::string& value) const
{
    // With no expression set, every text is valid, including an empty one.
    return m_regex.empty() || matches(m_regex, value);
}

void CommentPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

PropertyTypePtr IntegerPropertyType::create()
{
    // The full 32-bit range, so only the conversion itself can reject: "2147483648" fails there as
    // out of range.
    return std::make_shared<IntegerPropertyType>(std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max());
}

PropertyTypePtr IntegerPropertyType::create(int min, int max)
{
    return std::make_shared<IntegerPropertyType>(min, max);
}

void IntegerPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

bool IntegerPropertyType::isValid(const std::string& value) const
{
    std::int32_t number = 0;
    // Both bounds are inclusive. If min is above max, no value is valid.
    return convertWhole(value, number) && m_min <= number && number <= m_max;
}

PropertyTypePtr DecimalPropertyType::create()
{
    // lowest() is the most negative float. min() is the smallest positive normal one, so it serves
    // as the finest resolution and would be wrong as the lower bound.
    return std::make_shared<DecimalPropertyType>(std::numeric_limits<float>::lowest(),
                                                 std::numeric_limits<float>::max(),
                                                 std::numeric_limits<float>::min());
}

PropertyTypePtr DecimalPropertyType::create(float min, float max, float resolution)
{
    return std::make_shared<DecimalPropertyType>(min, max, resolution);
}

void DecimalPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

bool DecimalPropertyType::isValid(const std::string& value) const
{
    float number = 0;
    // from_chars also reads "1e3", "inf" and "nan". NaN fails both comparisons and so is rejected;
    // infinity is rejected by any finite maximum. The resolution plays no part in this check.
    return convertWhole(value, number) && m_min <= number && number <= m_max;
}

std::shared_ptr<PickListType> PickListType::createSingle()
{
    // Returned as a PickListType, not as the general type pointer, so the caller can still fill it
    // through addValue.
    return std::make_shared<PickListType>();
}

PickListType::PickListType() : m_itemType(StringPropertyType::create()) {}

void PickListType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

bool PickListType::isValid(const std::string& value) const
{
    // Goes on past a matching choice that is not allowed, so if a name occurs twice, one allowed
    // entry is enough. An empty list accepts nothing.
    for (const PropertyChoice& choice : m_choices)
        if (choice.isAllowed() && isChoiceName(choice, value))
            return true;
    return false;
}

void PickListType::addValue(const std::string& realValue, const std::string& value, const std::string& icon,
                            bool allowed)
{
    // Choices keep the order of adding, and duplicates are not checked.
    m_choices.emplace_back(realValue, value, icon, allowed);
}

PropertyTypePtr DatePropertyType::create()
{
    return std::make_shared<DatePropertyType>();
}

void DatePropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

bool DatePropertyType::isValid(const std::string& value) const
{
    // The long form, such as "Sun, 06 Nov 1994 08:49:37 GMT". Only its shape is tested, and a
    // match skips the calendar checks below.
    if (matches(R"(^\D{3},\s+\d{1,2}\s+\D{3}\s+\d{4}\s+\d{2}:\d{2}:\d{2}\s.*$)", value))
        return true;
    // The short form, year first, such as "2024-02-29", with years 1000 to 2999. This admits day
    // 31 in every month, so the following steps take out the days that do not exist.
    if (!matches(R"(^(1|2)\d\d\d[- /.](0[1-9]|1[012])[-/.](0[1-9]|[12][0-9]|3[01])$)", value))
        return false;
    // Months without a 31st, February included; the next test therefore only has to deal with 30
    // February.
    if (matches(R"(^(1|2)\d\d\d[- /.](02|04|06|09|11)[- /.]31$)", value))
        return false;
    if (matches(R"(^(1|2)\d\d\d[- /.]02[- /.]30$)", value))
        return false;
    // The pattern is tested first, so stoi sees four digits and cannot throw. "2023-02-29" is
    // refused and "2024-02-29" goes on.
    if (matches(R"(^(1|2)\d\d\d[- /.]02[- /.]29$)", value) && !isLeapYear(std::stoi(value.substr(0, 4))))
        return false;
    // 3 to 13 September 1752 were left out when Britain moved to the Gregorian calendar, so those
    // dates never existed there.
    return !matches(R"(^1752[- /.]09[- /.](03|04|05|06|07|08|09|10|11|12|13)$)", value);
}

std::shared_ptr<const PropertyFormatter> DatePropertyType::formatter() const
{
    return DateRfc1123PropertyFormatter::instance();
}

void DateRfc3339PropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

PropertyTypePtr FileSizePropertyType::create()
{
    return std::make_shared<FileSizePropertyType>();
}

void FileSizePropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

bool FileSizePropertyType::isValid(const std::string& value) const
{
    std::int64_t number = 0;
    // Read as signed, so "-1" converts and is then refused by the second test. The largest size
    // accepted is 9223372036854775807.
    return convertWhole(value, number) && number >= 0;
}

std::shared_ptr<const PropertyFormatter> FileSizePropertyType::formatter() const
{
    return FileSizePropertyFormatter::instance();
}

PropertyTypePtr UserNamePropertyType::create()
{
    return std::make_shared<UserNamePropertyType>();
}

void UserNamePropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

std::shared_ptr<const PropertyFormatter> UserNamePropertyType::formatter() const
{
    // PropertyDef calls this once in its constructor, so each user name definition gets a
    // formatter of its own.
    return UserNamePropertyFormatter::create();
}

PropertyTypePtr GroupPseudoPropertyType::create()
{
    return std::make_shared<GroupPseudoPropertyType>();
}

void GroupPseudoPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    // The cast fixes the choice on the PropertyBaseType overload, so dispatchers see a group as a
    // plain base type. PropertyChoiceGetter does nothing there, and a group yields no choices.
    dispatcher->process(static_cast<const PropertyBaseType*>(this));
}

PropertyTypePtr ContentSearchPropertyType::create()
{
    return std::make_shared<ContentSearchPropertyType>();
}

void ContentSearchPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

PropertyTypePtr QuickSearchPropertyType::create()
{
    return std::make_shared<QuickSearchPropertyType>();
}

void QuickSearchPropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

PropertyTypePtr TemplateNamePropertyType::create()
{
    return std::make_shared<TemplateNamePropertyType>();
}

void TemplateNamePropertyType::dispatch(IPropertyDispatcher* dispatcher) const
{
    dispatcher->process(this);
}

} // namespace VelLox::Properties
