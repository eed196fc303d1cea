/*
 * Turns the comparison of a search criterion into a DASL expression. SearchCondition::toDASL
 * writes the common form, an operator element holding the property and a typed literal, and asks
 * virtual methods for the operator, the literal type and the final value. The full-text,
 * quick-search, any-value and relative-date conditions write their own form instead. A stored
 * condition keeps just its tag, from which SearchConditionFactory finds the shared instance again;
 * its table is filled once, before the first lookup, and not changed afterwards.
 */
#include "davclient/search/SearchCondition.h"

#include "common/Exception.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "davclient/search/SearchPersist.h"
#include "davlib/WebDavNames.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <mutex>

namespace VelLox::DavClient {

namespace Elements = WebDAV::Elements;
namespace XsiTypes = WebDAV::XsiTypes;
using Tag = IStructuredWriter::Tag;

namespace {
const std::string s_caselessYes = "yes";
const std::string s_caselessNo = "no";
// One or more characters: the property has a non-empty value.
const std::string s_anyPattern = "_%";

// The attribute states the opposite of the flag: case-sensitive false is written as "yes".
void addCaseless(IStructuredWriter* writer, bool caseSensitive)
{
    writer->addAttributeString(WebDAV::Attributes::Caseless, caseSensitive ? s_caselessNo : s_caselessYes);
}

void writeProp(IStructuredWriter* writer, const std::string& propertyName)
{
    Tag prop(writer, Elements::Prop);
    Tag property(writer, propertyName);
}
} // namespace

void SearchCondition::save(IStructuredWriter* writer) const
{
    writer->addAttributeString(SearchPersist::ATTR_ConditionType, getTag());
}

bool SearchCondition::load(const std::shared_ptr<const IStructuredReader>&)
{
    return true;
}

std::int32_t SearchCondition::getParameterCount() const
{
    return 1;
}

void SearchCondition::toDASL(IStructuredWriter* writer, const std::string& propertyName,
                             const std::string& value) const
{
    Tag op(writer, getDaslTag());
    // The attribute belongs to the operator element, so it has to be written before writeProp
    // opens a child.
    if (hasCaseSensitive())
        addCaseless(writer, isCaseSensitive());
    writeProp(writer, propertyName);
    // For "int-less" with the value "10" the result is a less-than element holding the property,
    // then an integer literal 10.
    Tag literal(writer, Elements::TypedLiteral);
    writer->addAttributeString(WebDAV::Attributes::xsiType, getXsType());
    writer->addString(getDaslValue(value));
}

std::string SearchCondition::getDaslValue(const std::string& value) const
{
    return value;
}

const std::string ConditionStringLike::s_wild = "%";

std::string ConditionStringLike::escapeValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        // Without the escape a typed "%" or "_" would act as a wildcard, and a typed "\" would
        // escape what follows it. "50%_a" becomes "50\%\_a".
        if (c == '%' || c == '_' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

const std::string& ConditionStringLike::getDaslTag() const
{
    return Elements::Like;
}
const std::string& ConditionStringLike::getXsType() const
{
    return XsiTypes::xsString;
}

const std::string& ConditionContent::getDaslTag() const
{
    return Elements::Contains;
}
const std::string& ConditionContent::getXsType() const
{
    return XsiTypes::xsString;
}

// Subclasses shape the search text through getDaslValue alone; "content-all" and
// "content-advanced" do not override it, so their text goes out unchanged.
void ConditionContent::toDASL(IStructuredWriter* writer, const std::string&, const std::string& value) const
{
    Tag contains(writer, getDaslTag());
    addCaseless(writer, false);
    writer->addString(getDaslValue(value));
}

const std::string ConditionStringAny::Tag = "any";

// Neither the value nor getDaslValue plays a part: the fixed pattern must keep its wildcards
// unescaped. Unlike the base form, the literal carries no type and the operator no caseless
// attribute.
void ConditionStringAny::toDASL(IStructuredWriter* writer, const std::string& propertyName,
                                const std::string&) const
{
    IStructuredWriter::Tag like(writer, getDaslTag());
    writeProp(writer, propertyName);
    IStructuredWriter::Tag literal(writer, Elements::Literal);
    writer->addString(s_anyPattern);
}

std::string ConditionStringAny::getDaslValue(const std::string&) const
{
    return {};
}

const std::string ConditionStringStartsWith::Tag = "startswith";
std::string ConditionStringStartsWith::getDaslValue(const std::string& value) const
{
    // Escaping comes before the wildcard is added, otherwise the added "%" would be escaped too:
    // "50%" becomes "50\%%".
    return escapeValue(value) + s_wild;
}

const std::string ConditionStringEndsWith::Tag = "endswith";
std::string ConditionStringEndsWith::getDaslValue(const std::string& value) const
{
    return s_wild + escapeValue(value);
}

const std::string ConditionStringContains::Tag = "contains";
std::string ConditionStringContains::getDaslValue(const std::string& value) const
{
    return s_wild + escapeValue(value) + s_wild;
}

// Compares with the equal operator rather than like, so the inherited getDaslValue rightly leaves
// "%" and "_" as they are.
const std::string ConditionStringEquals::Tag = "equals";
const std::string& ConditionStringEquals::getDaslTag() const
{
    return Elements::Equal;
}
const std::string& ConditionStringEquals::getXsType() const
{
    return XsiTypes::xsString;
}

const std::string ConditionIntEquals::Tag = "int-equals";
const std::string& ConditionIntEquals::getDaslTag() const
{
    return Elements::Equal;
}
const std::string& ConditionIntEquals::getXsType() const
{
    return XsiTypes::xsInteger;
}

const std::string ConditionIntGreaterThanOrEqual::Tag = "int-greater-equal";
const std::string& ConditionIntGreaterThanOrEqual::getDaslTag() const
{
    return Elements::GreaterThanEqual;
}
const std::string& ConditionIntGreaterThanOrEqual::getXsType() const
{
    return XsiTypes::xsInteger;
}

const std::string ConditionIntLessThanOrEqual::Tag = "int-less-equal";
const std::string& ConditionIntLessThanOrEqual::getDaslTag() const
{
    return Elements::LessThanEqual;
}
const std::string& ConditionIntLessThanOrEqual::getXsType() const
{
    return XsiTypes::xsInteger;
}

const std::string ConditionIntLessThan::Tag = "int-less";
const std::string& ConditionIntLessThan::getDaslTag() const
{
    return Elements::LessThan;
}
const std::string& ConditionIntLessThan::getXsType() const
{
    return XsiTypes::xsInteger;
}

// The decimal conditions inherit their operators from the integer ones and replace only the tag
// and the literal type; a change of operator there reaches these too.
const std::string ConditionFloatEquals::Tag = "float-equals";
const std::string& ConditionFloatEquals::getXsType() const
{
    return XsiTypes::xsFloat;
}

const std::string ConditionFloatGreaterThanOrEqual::Tag = "float-greater-equal";
const std::string& ConditionFloatGreaterThanOrEqual::getXsType() const
{
    return XsiTypes::xsFloat;
}

const std::string ConditionFloatLessThanOrEqual::Tag = "float-less-equal";
const std::string& ConditionFloatLessThanOrEqual::getXsType() const
{
    return XsiTypes::xsFloat;
}

const std::string ConditionFloatLessThan::Tag = "float-less";
const std::string& ConditionFloatLessThan::getXsType() const
{
    return XsiTypes::xsFloat;
}

const std::string ConditionDateEquals::Tag = "date-equals";
const std::string& ConditionDateEquals::getDaslTag() const
{
    return Elements::Equal;
}
const std::string& ConditionDateEquals::getXsType() const
{
    return XsiTypes::xsDate;
}

const std::string ConditionDateOnAfter::Tag = "date-on-after";
const std::string& ConditionDateOnAfter::getDaslTag() const
{
    return Elements::GreaterThanEqual;
}
const std::string& ConditionDateOnAfter::getXsType() const
{
    return XsiTypes::xsDate;
}

const std::string ConditionDateOnBefore::Tag = "date-on-before";
const std::string& ConditionDateOnBefore::getDaslTag() const
{
    return Elements::LessThanEqual;
}
const std::string& ConditionDateOnBefore::getXsType() const
{
    return XsiTypes::xsDate;
}

// The four relative conditions differ only in this tag: their common toDASL hands it to
// relativeDateRange, which picks the range by it.
const std::string ConditionDateThisWeek::Tag = "date-this-week";
const std::string ConditionDateLastWeek::Tag = "date-last-week";
const std::string ConditionDateThisMonth::Tag = "date-this-month";
const std::string ConditionDateLastMonth::Tag = "date-last-month";

std::pair<std::string, std::string> relativeDateRange(const std::string& tag, int year, int month, int day)
{
    using namespace boost::gregorian;
    // Boost throws here when year, month and day do not make a valid date.
    const date today(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                     static_cast<unsigned short>(day));
    // Monday 1 to Sunday 7 (Boost counts Sunday as 0).
    const int weekday = today.day_of_week().as_number() == 0 ? 7 : today.day_of_week().as_number();
    const date firstOfMonth(today.year(), today.month(), 1);
    date first;
    date last;
    if (tag == ConditionDateThisWeek::Tag) {
        // On Wednesday the 15th weekday is 3, so the week runs from the 13th to the 19th. On a
        // Sunday weekday is 7, which keeps that day as the last of its week.
        first = today - days(weekday - 1);
        last = first + days(6);
    } else if (tag == ConditionDateLastWeek::Tag) {
        // Going back by weekday days lands on the previous Sunday: from Wednesday the 15th that is
        // the 12th, and the range starts on the 6th.
        last = today - days(weekday);
        first = last - days(6);
    } else if (tag == ConditionDateThisMonth::Tag) {
        first = firstOfMonth;
        // One month on from the 1st and one day back finds the month's end whatever its length: 1
        // February leads to 1 March, then to the 28th or 29th.
        last = first + months(1) - days(1);
    } else if (tag == ConditionDateLastMonth::Tag) {
        // The day before the 1st lies in the previous month. In January it is 31 December, and
        // taking the year from it carries the change of year.
        last = firstOfMonth - days(1);
        first = date(last.year(), last.month(), 1);
    } else {
        throw VelLox::Exception("Not a relative date condition: " + tag);
    }
    return {to_iso_string(first), to_iso_string(last)};
}

const std::string& ConditionDateRelative::getDaslTag() const
{
    // A range has no single operator to name. The base toDASL would ask for one, but this class
    // overrides it.
    VELLOX_THROW_UNIMPLEMENTED();
}

const std::string& ConditionDateRelative::getXsType() const
{
    return XsiTypes::xsDate;
}

void ConditionDateRelative::toDASL(IStructuredWriter* writer, const std::string& propertyName,
                                   const std::string&) const
{
    // Today is the local calendar day, read each time the query is written, so a stored
    // "date-this-week" moves on with the calendar.
    const boost::gregorian::date today = boost::gregorian::day_clock::local_day();
    const auto [first, last] =
        relativeDateRange(getTag(), today.year(), today.month().as_number(), today.day().as_number());
    Tag both(writer, Elements::And);
    ConditionDateOnAfter().toDASL(writer, propertyName, first);
    ConditionDateOnBefore().toDASL(writer, propertyName, last);
}

const std::string ConditionContentPhrase::Tag = "content-phrase";
std::string ConditionContentPhrase::getDaslValue(const std::string& value) const
{
    return "\"" + value + "\"";
}

const std::string ConditionContentAny::Tag = "content-any";
std::string ConditionContentAny::getDaslValue(const std::string& value) const
{
    // A blank outside quotes only marks a separator as due; the "|" is written when the next word
    // or quote starts. So foo "bar baz" qux gives foo|bar baz|qux, and a run of blanks between
    // words gives one "|".
    std::string result;
    bool inQuotes = false;
    bool written = false;
    bool separatorPending = false;
    for (char c : value) {
        // Requiring earlier output keeps leading blanks from putting a "|" at the front; trailing
        // blanks leave a separator pending that is never written.
        if (separatorPending && written && c != ' ') {
            result += '|';
            separatorPending = false;
        } else if (c != ' ') {
            separatorPending = false;
        }
        if (c == '"') {
            // Quotes themselves are dropped; they only switch blanks between separator and plain
            // text.
            inQuotes = !inQuotes;
        } else if (inQuotes) {
            result += c;
            written = true;
        } else if (c == ' ') {
            separatorPending = true;
        } else {
            result += c;
            written = true;
            separatorPending = false;
        }
    }
    return result;
}

const std::string ConditionContentAll::Tag = "content-all";
const std::string ConditionContentAdvanced::Tag = "content-advanced";

const std::string ConditionQuickSearch::Tag = "quicksearch";
const std::string& ConditionQuickSearch::getDaslTag() const
{
    return Elements::QuickSearch;
}
const std::string& ConditionQuickSearch::getXsType() const
{
    return XsiTypes::xsString;
}

void ConditionQuickSearch::toDASL(IStructuredWriter* writer, const std::string&,
                                  const std::string& value) const
{
    // The text goes out as given, directly inside the element: no property, no literal and no call
    // of getDaslValue.
    IStructuredWriter::Tag quick(writer, getDaslTag());
    addCaseless(writer, false);
    writer->addString(value);
}

std::map<std::string, std::shared_ptr<SearchCondition>> SearchConditionFactory::m_items;

template <typename T> void SearchConditionFactory::addItem()
{
    m_items[T::Tag] = std::make_shared<T>();
}

void SearchConditionFactory::fill()
{
    // The interface's first call and the worker's first call may come together.
    static std::once_flag once;
    // A second caller waits here until the table is complete, which is what lets the lookups go
    // without a lock. A condition class left out of this list would still save its tag, but
    // reading it back would give a string "equals".
    std::call_once(once, [] {
        addItem<ConditionStringAny>();
        addItem<ConditionStringStartsWith>();
        addItem<ConditionStringEndsWith>();
        addItem<ConditionStringContains>();
        addItem<ConditionStringEquals>();
        addItem<ConditionIntEquals>();
        addItem<ConditionIntGreaterThanOrEqual>();
        addItem<ConditionIntLessThanOrEqual>();
        addItem<ConditionIntLessThan>();
        addItem<ConditionFloatEquals>();
        addItem<ConditionFloatGreaterThanOrEqual>();
        addItem<ConditionFloatLessThanOrEqual>();
        addItem<ConditionFloatLessThan>();
        addItem<ConditionDateEquals>();
        addItem<ConditionDateOnAfter>();
        addItem<ConditionDateOnBefore>();
        addItem<ConditionDateThisWeek>();
        addItem<ConditionDateLastWeek>();
        addItem<ConditionDateThisMonth>();
        addItem<ConditionDateLastMonth>();
        addItem<ConditionContentPhrase>();
        addItem<ConditionContentAny>();
        addItem<ConditionContentAll>();
        addItem<ConditionContentAdvanced>();
        addItem<ConditionQuickSearch>();
    });
}

std::shared_ptr<SearchCondition> SearchConditionFactory::create(const std::string& tag)
{
    // Has to precede the lookup: before the first call the table is empty, and every tag would
    // fall through to "equals".
    fill();
    const auto found = m_items.find(tag);
    if (found != m_items.end())
        return found->second;
    return std::make_shared<ConditionStringEquals>();
}

std::shared_ptr<SearchCondition>
SearchConditionFactory::create(const std::shared_ptr<const IStructuredReader>& reader)
{
    if (!reader)
        return std::make_shared<ConditionStringEquals>();
    return create(reader->getAttribute(SearchPersist::ATTR_ConditionType));
}

} // namespace VelLox::DavClient
