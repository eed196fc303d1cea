/*
 * Models the lines of a search: a property name paired with typed data that can be saved, reloaded
 * and written out as DASL. SearchCriteria holds the name and passes it to its data object when the
 * query is written, since the data does not know which property it belongs to. Data can be made
 * empty for a property type, converted from existing data, or rebuilt from storage by its type
 * attribute. The two factories are visitors of the property type that leave their product in
 * m_result, so dispatch has to run before that is read. Rebuilding makes an empty object from a
 * table keyed by PersistTag, then calls load on it.
 */
#include "davclient/search/SearchCriteria.h"

#include "common/Exception.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchPersist.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/lexical_cast.hpp>

#include <cmath>
#include <limits>

namespace VelLox::DavClient {

using Tag = IStructuredWriter::Tag;

ConditionalSCD::ConditionalSCD(std::shared_ptr<SearchCondition> condition, std::string value)
    : m_condition(std::move(condition)), m_value(std::move(value))
{
}

// The type attribute is what SearchCriteriaDataReader later selects the class by. It is written
// even without a condition, while saveData then writes nothing.
void ConditionalSCD::save(IStructuredWriter* writer) const
{
    writer->addAttributeString(SearchPersist::ATTR_CriteriaType, getPersistTag());
    saveData(writer);
}

// The result is true whatever was found, so it does not tell a caller that a value or condition
// was present.
bool ConditionalSCD::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    loadData(reader);
    return true;
}

// Uses the virtual getSearchValue rather than m_value, so a kind can send something other than
// what the user typed. File sizes do this: "2" with a unit of 1024 is saved as "2" but queried as
// "2048".
void ConditionalSCD::toDASL(IStructuredWriter* writer, const std::string& propertyName)
{
    if (m_condition)
        m_condition->toDASL(writer, propertyName, getSearchValue());
}

// Without a condition the value is left out as well, so text entered for such a criterion does not
// survive saving.
void ConditionalSCD::saveData(IStructuredWriter* writer) const
{
    if (!m_condition)
        return;
    {
        // The block ends the condition element before the value is written, which makes the two
        // siblings, as loadData expects.
        Tag condition(writer, SearchPersist::Condition);
        m_condition->save(writer);
    }
    writer->save(SearchPersist::Value, m_value);
}

// Replaces both members. The value is the typed text, not the result of getSearchValue, so a
// loaded object computes its search value anew.
void ConditionalSCD::loadData(const std::shared_ptr<const IStructuredReader>& reader)
{
    m_value = reader->getUtf8String(SearchPersist::Value);
    m_condition = SearchConditionFactory::create(reader->openTag(SearchPersist::Condition));
}

// These strings are part of the stored format: save writes them and the reader's table is searched
// for an exact, case-sensitive match, so "Date" and "date" differ. Changing one makes criteria
// already stored under the old text load without data.
const std::string StringSearchCriteriaData::PersistTag = "string";
const std::string IntegerSearchCriteriaData::PersistTag = "integer";
const std::string DecimalSearchCriteriaData::PersistTag = "decimal";
const std::string FileSizeSearchCriteriaData::PersistTag = "filesize";
const std::string PicklistSearchCriteriaData::PersistTag = "picklist";
const std::string DateSearchCriteriaData::PersistTag = "Date";
const std::string UsernameSearchCriteriaData::PersistTag = "Username";
const std::string TemplateNameSearchCriteriaData::PersistTag = "TemplateName";
const std::string ContentSearchCriteriaData::PersistTag = WebDAV::makeVelLoxName("content-search");
const std::string QuickSearchCriteriaData::PersistTag = WebDAV::makeVelLoxName("quick-search");

// The bodies look alike, but each must stay in its own class: the static type of this chooses the
// process overload, so a shared body in the base class could not select the right one.
void StringSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void IntegerSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void DecimalSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void PicklistSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void DateSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void UsernameSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void TemplateNameSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void ContentSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
// Needed although the decimal class has a dispatch: the inherited one would present a file size to
// the visitor as a plain decimal and hide its units.
void FileSizeSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}
void QuickSearchCriteriaData::dispatch(ISearchCriteriaDispatcher* d)
{
    d->process(this);
}

double DecimalSearchCriteriaData::getDecimalValue() const
{
    // lexical_cast accepts the text only as a whole, so "12 MB", " 12" and empty text all give
    // 0.0. It does accept "inf" and "nan", which is why callers doing arithmetic must expect
    // values that are not finite.
    try {
        return boost::lexical_cast<double>(m_value);
    } catch (const boost::bad_lexical_cast&) {
        return 0.0;
    }
}

// to_iso_string yields eight digits without separators, the form getDate parses. The day is the
// UTC one, so near midnight it can differ from the user's local day.
std::shared_ptr<DateSearchCriteriaData> DateSearchCriteriaData::create()
{
    return create(nullptr, boost::gregorian::to_iso_string(boost::gregorian::day_clock::universal_day()));
}

// Falling back to today does not alter m_value: getValue and toDASL still use the original text
// even when this returns the current day.
boost::gregorian::date DateSearchCriteriaData::getDate() const
{
    try {
        const boost::gregorian::date date = boost::gregorian::from_undelimited_string(m_value);
        // Special values such as not-a-date-time are not calendar days, so they take the same
        // fallback as unreadable text.
        if (!date.is_special())
            return date;
    } catch (...) {
        // Any unreadable text means today.
    }
    return boost::gregorian::day_clock::universal_day();
}

FileSizeSearchCriteriaData::FileSizeSearchCriteriaData(std::shared_ptr<SearchCondition> condition,
                                                       std::string value, std::int64_t units)
    : DecimalSearchCriteriaData(std::move(condition), std::move(value)), m_units(units)
{
}

std::shared_ptr<FileSizeSearchCriteriaData>
FileSizeSearchCriteriaData::create(std::shared_ptr<SearchCondition> condition, std::string value,
                                   std::int64_t units)
{
    return std::make_shared<FileSizeSearchCriteriaData>(std::move(condition), std::move(value), units);
}

std::shared_ptr<FileSizeSearchCriteriaData> FileSizeSearchCriteriaData::create()
{
    return create(nullptr, std::string(), 0);
}

// Overrides the base version to add the units, without which the saved number could not be turned
// back into bytes. They are written even when saveData skips the value for lack of a condition.
void FileSizeSearchCriteriaData::save(IStructuredWriter* writer) const
{
    writer->addAttributeString(SearchPersist::ATTR_CriteriaType, PersistTag);
    {
        Tag units(writer, SearchPersist::Units);
        writer->add(m_units);
    }
    saveData(writer);
}

bool FileSizeSearchCriteriaData::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->get(SearchPersist::Units, m_units);
    loadData(reader);
    return true;
}

// Multiplies the typed number by the bytes per unit. For example, "1.5" with 1024 gives "1536",
// and "0.3" with 1024 gives 307.2, cut to "307". Units of 0, as in data made by the argument-free
// create, give "0" for a finite number.
std::string FileSizeSearchCriteriaData::getSearchValue() const
{
    const double bytes = getDecimalValue() * static_cast<double>(m_units);
    // A product outside the 64-bit range (or not a number) cannot be cut to an integer; clamp it.
    constexpr double limit = 9223372036854775807.0;
    // This test must come first: comparisons with NaN are false, so it would pass both range
    // checks and reach the cast, which is undefined for it. Infinity times zero units is one way
    // to get here.
    if (std::isnan(bytes))
        return "0";
    // As a double the limit rounds up to 2^63, one more than the largest 64-bit integer. The
    // comparison therefore has to include equality, because 2^63 itself does not fit.
    if (bytes >= limit)
        return std::to_string(std::numeric_limits<std::int64_t>::max());
    if (bytes <= -limit)
        return std::to_string(std::numeric_limits<std::int64_t>::min());
    return std::to_string(static_cast<std::int64_t>(bytes));
}

QuickSearchCriteriaData::QuickSearchCriteriaData(std::string text,
                                                 std::shared_ptr<const QuickSearchConfig> config)
    : m_text(std::move(text)), m_config(std::move(config))
{
}

std::shared_ptr<QuickSearchCriteriaData>
QuickSearchCriteriaData::create(std::string text, std::shared_ptr<const QuickSearchConfig> config)
{
    return std::make_shared<QuickSearchCriteriaData>(std::move(text), std::move(config));
}

// The configuration is not stored. The reader's table creates quick search data without one, so
// after reloading toDASL works with the default configuration.
void QuickSearchCriteriaData::save(IStructuredWriter* writer) const
{
    writer->addAttributeString(SearchPersist::ATTR_CriteriaType, PersistTag);
    writer->save(SearchPersist::Value, m_text);
}

// The text is assigned before the tag is checked, so m_text is overwritten even when the result is
// false.
bool QuickSearchCriteriaData::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    m_text = reader->getUtf8String(SearchPersist::Value);
    return reader->hasTag(SearchPersist::Value);
}

// The property name passed in is ignored, because the alternatives name their own properties. With
// content search on, the text "red car" matches when the content condition holds or the configured
// property contains "red car".
void QuickSearchCriteriaData::toDASL(IStructuredWriter* writer, const std::string&)
{
    // A local pointer keeps the chosen configuration alive through the whole method, and m_config
    // stays empty when the default is used. The explicit conversion gives both arms of the
    // conditional the same type.
    const std::shared_ptr<const QuickSearchConfig> config =
        m_config ? m_config : std::shared_ptr<const QuickSearchConfig>(QuickSearchConfig::createDefault());
    Tag either(writer, WebDAV::Elements::Or);
    if (config->isContentSearch()) {
        SearchCriteria(WebDAV::PropertyNames::ContentSearch,
                       ContentSearchCriteriaData::create(
                           SearchConditionFactory::create(ConditionContentAll::Tag), m_text))
            .toDASL(writer);
    }
    // Written in either case; with content search off it is the sole member of the Or element.
    SearchCriteria(config->getTagName(),
                   StringSearchCriteriaData::create(
                       SearchConditionFactory::create(ConditionStringContains::Tag), m_text))
        .toDASL(writer);
}

std::shared_ptr<SearchCondition> QuickSearchCriteriaData::getCondition() const
{
    VELLOX_THROW_UNIMPLEMENTED();
}

std::shared_ptr<PropertyExistsCriteriaData> PropertyExistsCriteriaData::create(bool flag)
{
    return std::make_shared<PropertyExistsCriteriaData>(flag);
}

void PropertyExistsCriteriaData::save(IStructuredWriter*) const {}

bool PropertyExistsCriteriaData::load(const std::shared_ptr<const IStructuredReader>&)
{
    return false;
}

// The equality test is written for both flags; a false flag only wraps it in Not.
void PropertyExistsCriteriaData::toDASL(IStructuredWriter* writer, const std::string& propertyName)
{
    // Held by pointer so that the element can be optional and still stay open until the method
    // ends, after the comparison has been written inside it.
    std::unique_ptr<Tag> negation;
    if (!m_flag)
        negation = std::make_unique<Tag>(writer, WebDAV::Elements::Not);
    ConditionStringEquals equals;
    equals.setCaseSensitive(true);
    equals.toDASL(writer, propertyName, std::string());
}

SearchCriteria::SearchCriteria(std::string tagName, std::shared_ptr<SearchCriteriaData> data)
    : m_tagName(std::move(tagName)), m_data(std::move(data))
{
}

void SearchCriteria::save(IStructuredWriter* writer) const
{
    writer->save(SearchPersist::Property, m_tagName);
    if (m_data) {
        Tag criteria(writer, SearchPersist::Criteria);
        m_data->save(writer);
    }
}

// A null reader or an unknown type leaves m_data empty, yet the result is still true. Such a
// criterion adds nothing to a query, and saving it again writes only the property name.
bool SearchCriteria::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    m_tagName = reader->getUtf8String(SearchPersist::Property);
    m_data = SearchCriteriaDataReader::create(reader->openTag(SearchPersist::Criteria));
    return true;
}

void SearchCriteria::toDASL(IStructuredWriter* writer) const
{
    if (m_data)
        m_data->toDASL(writer, m_tagName);
}

namespace {
// Returns the base pointer type so that it can serve both the property visitor and, as a plain
// function, the reader's table. Dates, file sizes and quick searches have their own creation calls
// because they need today's date, units, or no condition at all.
template <typename T> std::shared_ptr<SearchCriteriaData> emptyData()
{
    return T::create(nullptr, std::string());
}
} // namespace

using namespace Properties;

void SCDFactoryImpl::process(const PropertyBaseType*)
{
    m_result = emptyData<StringSearchCriteriaData>();
}
void SCDFactoryImpl::process(const StringPropertyType*)
{
    m_result = emptyData<StringSearchCriteriaData>();
}
void SCDFactoryImpl::process(const CommentPropertyType*)
{
    m_result = emptyData<StringSearchCriteriaData>();
}
void SCDFactoryImpl::process(const IntegerPropertyType*)
{
    m_result = emptyData<IntegerSearchCriteriaData>();
}
void SCDFactoryImpl::process(const DecimalPropertyType*)
{
    m_result = emptyData<DecimalSearchCriteriaData>();
}
void SCDFactoryImpl::process(const PickListType*)
{
    m_result = emptyData<PicklistSearchCriteriaData>();
}
// Both date property types share one kind of data, which starts with today's date instead of an
// empty value.
void SCDFactoryImpl::process(const DatePropertyType*)
{
    m_result = DateSearchCriteriaData::create();
}
void SCDFactoryImpl::process(const DateRfc3339PropertyType*)
{
    m_result = DateSearchCriteriaData::create();
}
void SCDFactoryImpl::process(const FileSizePropertyType*)
{
    m_result = FileSizeSearchCriteriaData::create();
}
void SCDFactoryImpl::process(const UserNamePropertyType*)
{
    m_result = emptyData<UsernameSearchCriteriaData>();
}
void SCDFactoryImpl::process(const TemplateNamePropertyType*)
{
    m_result = emptyData<TemplateNameSearchCriteriaData>();
}
void SCDFactoryImpl::process(const ContentSearchPropertyType*)
{
    m_result = emptyData<ContentSearchCriteriaData>();
}
void SCDFactoryImpl::process(const QuickSearchPropertyType*)
{
    m_result = QuickSearchCriteriaData::create({});
}

// Requires m_existing to be set. Data that is already a T, or of a class derived from T, is passed
// on as the same object, so a file size asked for as a decimal keeps its units. Otherwise a new
// object shares the condition and takes the value text unchecked: "2.5" stays "2.5" when turned
// into integer data.
template <typename T> void SCDFactoryWithValue::convert()
{
    if (std::dynamic_pointer_cast<T>(m_existing))
        m_result = m_existing;
    else
        m_result = T::create(m_existing->getCondition(), m_existing->getValue());
}

void SCDFactoryWithValue::process(const PropertyBaseType*)
{
    convert<StringSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const StringPropertyType*)
{
    convert<StringSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const CommentPropertyType*)
{
    convert<StringSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const IntegerPropertyType*)
{
    convert<IntegerSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const DecimalPropertyType*)
{
    convert<DecimalSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const PickListType*)
{
    convert<PicklistSearchCriteriaData>();
}
// Text that is not a date is kept as the value, and getDate then reports today.
void SCDFactoryWithValue::process(const DatePropertyType*)
{
    convert<DateSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const DateRfc3339PropertyType*)
{
    convert<DateSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const FileSizePropertyType*)
{
    m_result = m_existing;
}
void SCDFactoryWithValue::process(const UserNamePropertyType*)
{
    convert<UsernameSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const TemplateNamePropertyType*)
{
    convert<TemplateNameSearchCriteriaData>();
}
void SCDFactoryWithValue::process(const ContentSearchPropertyType*)
{
    convert<ContentSearchCriteriaData>();
}
// Only the text carries over, as a quick search has no place for a condition. New data gets no
// configuration, so it uses the default one.
void SCDFactoryWithValue::process(const QuickSearchPropertyType*)
{
    if (std::dynamic_pointer_cast<QuickSearchCriteriaData>(m_existing))
        m_result = m_existing;
    else
        m_result = QuickSearchCriteriaData::create(m_existing->getValue());
}

std::shared_ptr<SearchCriteriaData>
SearchCriteriaDataFactory::create(const std::shared_ptr<const PropertyDef>& def)
{
    SCDFactoryImpl factory;
    def->dispatch(&factory);
    return factory.m_result;
}

// The result can be the very object passed in, so a caller must not count on getting an
// independent copy.
std::shared_ptr<SearchCriteriaData>
SearchCriteriaDataFactory::create(const std::shared_ptr<const PropertyDef>& def,
                                  const std::shared_ptr<SearchCriteriaData>& existing)
{
    SCDFactoryWithValue factory(existing);
    def->dispatch(&factory);
    return factory.m_result;
}

std::map<std::string, std::function<std::shared_ptr<SearchCriteriaData>()>>
    SearchCriteriaDataReader::s_creators;
std::once_flag SearchCriteriaDataReader::s_creatorsOnce;

std::shared_ptr<SearchCriteriaData>
SearchCriteriaDataReader::create(const std::shared_ptr<const IStructuredReader>& reader)
{
    if (!reader)
        return {};
    // The table is filled on the first call, and threads arriving meanwhile wait until it is
    // complete. After that it is only read, so lookups need no lock; adding entries later would
    // break this. A new stored kind needs an entry here as well as its PersistTag.
    std::call_once(s_creatorsOnce, [] {
        s_creators = {
            {StringSearchCriteriaData::PersistTag, emptyData<StringSearchCriteriaData>},
            {IntegerSearchCriteriaData::PersistTag, emptyData<IntegerSearchCriteriaData>},
            {DecimalSearchCriteriaData::PersistTag, emptyData<DecimalSearchCriteriaData>},
            {FileSizeSearchCriteriaData::PersistTag, [] { return FileSizeSearchCriteriaData::create(); }},
            {PicklistSearchCriteriaData::PersistTag, emptyData<PicklistSearchCriteriaData>},
            {DateSearchCriteriaData::PersistTag, [] { return DateSearchCriteriaData::create(); }},
            {UsernameSearchCriteriaData::PersistTag, emptyData<UsernameSearchCriteriaData>},
            {TemplateNameSearchCriteriaData::PersistTag, emptyData<TemplateNameSearchCriteriaData>},
            {ContentSearchCriteriaData::PersistTag, emptyData<ContentSearchCriteriaData>},
            {QuickSearchCriteriaData::PersistTag, [] { return QuickSearchCriteriaData::create({}); }},
        };
    });
    // A type without an entry yields an empty pointer rather than an exception, so one unknown
    // criterion does not stop the rest of a search from loading.
    const auto found = s_creators.find(reader->getAttribute(SearchPersist::ATTR_CriteriaType));
    if (found == s_creators.end())
        return {};
    // Each call makes a fresh object, so load can fill it before anyone else shares it.
    std::shared_ptr<SearchCriteriaData> data = found->second();
    data->load(reader);
    return data;
}

} // namespace VelLox::DavClient
