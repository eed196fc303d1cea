#pragma once

#include "common/IStructuredSerializable.h"
#include "davlib/PropertyTypes.h"

#include <boost/date_time/gregorian/greg_date.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VelLox {
class IStructuredWriter;
}

namespace VelLox::Properties {
class PropertyDef;
}

namespace VelLox::DavClient {

class SearchCondition;
class QuickSearchConfig;
class ISearchCriteriaDispatcher;

// The typed part of a criterion: condition, value and what a property type adds. Not changed after it is
// made, apart from load, so it is shared between the interface and the job-queue worker without a lock.
class SearchCriteriaData : public virtual IStructuredSerializable, public virtual IStructuredDeserializable
{
public:
    virtual void toDASL(IStructuredWriter* writer, const std::string& propertyName) = 0;
    virtual std::string getValue() const = 0;
    virtual std::shared_ptr<SearchCondition> getCondition() const = 0;
    virtual void dispatch(ISearchCriteriaDispatcher* dispatcher) = 0;
};

// Kinds that carry a condition and the user's value.
class ConditionalSCD : public SearchCriteriaData
{
public:
    ConditionalSCD(std::shared_ptr<SearchCondition> condition, std::string value);

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // Nothing without a condition.
    void toDASL(IStructuredWriter* writer, const std::string& propertyName) override;
    std::string getValue() const override { return m_value; }
    std::shared_ptr<SearchCondition> getCondition() const override { return m_condition; }
    virtual void saveData(IStructuredWriter* writer) const;
    virtual void loadData(const std::shared_ptr<const IStructuredReader>& reader);
    virtual std::string getSearchValue() const { return m_value; }

protected:
    // The stored "type".
    virtual const std::string& getPersistTag() const = 0;

    std::shared_ptr<SearchCondition> m_condition;
    std::string m_value;
};

#define VELLOX_CONDITIONAL_SCD(Class)                                                                        \
public:                                                                                                      \
    static const std::string PersistTag;                                                                     \
    using ConditionalSCD::ConditionalSCD;                                                                    \
    static std::shared_ptr<Class> create(std::shared_ptr<SearchCondition> condition, std::string value)      \
    {                                                                                                        \
        return std::make_shared<Class>(std::move(condition), std::move(value));                              \
    }                                                                                                        \
    void dispatch(ISearchCriteriaDispatcher* dispatcher) override;                                           \
                                                                                                             \
protected:                                                                                                   \
    const std::string& getPersistTag() const override                                                        \
    {                                                                                                        \
        return PersistTag;                                                                                   \
    }                                                                                                        \
                                                                                                             \
public:

class StringSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(StringSearchCriteriaData)
};

class IntegerSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(IntegerSearchCriteriaData)
};

class DecimalSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(DecimalSearchCriteriaData)
    // The whole value as a number; 0.0 when it is not one.
    double getDecimalValue() const;
};

class PicklistSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(PicklistSearchCriteriaData)
};

class DateSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(DateSearchCriteriaData)
    // No condition; today's UTC date as the value.
    static std::shared_ptr<DateSearchCriteriaData> create();
    // The value as an eight-digit date; today's UTC date when it is not one.
    boost::gregorian::date getDate() const;
};

class UsernameSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(UsernameSearchCriteriaData)
};

class TemplateNameSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(TemplateNameSearchCriteriaData)
};

class ContentSearchCriteriaData : public ConditionalSCD
{
    VELLOX_CONDITIONAL_SCD(ContentSearchCriteriaData)
};

#undef VELLOX_CONDITIONAL_SCD

// A decimal value times the bytes of its unit (1024 for kilobytes).
class FileSizeSearchCriteriaData : public DecimalSearchCriteriaData
{
public:
    static const std::string PersistTag;

    FileSizeSearchCriteriaData(std::shared_ptr<SearchCondition> condition, std::string value,
                               std::int64_t units);
    static std::shared_ptr<FileSizeSearchCriteriaData> create(std::shared_ptr<SearchCondition> condition,
                                                              std::string value, std::int64_t units);
    static std::shared_ptr<FileSizeSearchCriteriaData> create();

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void dispatch(ISearchCriteriaDispatcher* dispatcher) override;
    // The byte count, cut toward zero; "0" for a value that is not a number.
    std::string getSearchValue() const override;
    std::int64_t getUnits() const { return m_units; }

protected:
    const std::string& getPersistTag() const override { return PersistTag; }

private:
    std::int64_t m_units = 0;
};

// The free text of a quick search: content (all words) or the configured tag containing the text.
class QuickSearchCriteriaData : public SearchCriteriaData
{
public:
    static const std::string PersistTag;

    // Without a configuration the default one is used; the client passes the server's when it read one.
    explicit QuickSearchCriteriaData(std::string text, std::shared_ptr<const QuickSearchConfig> config = {});
    static std::shared_ptr<QuickSearchCriteriaData>
    create(std::string text, std::shared_ptr<const QuickSearchConfig> config = {});

    void save(IStructuredWriter* writer) const override;
    // True when "value" was present.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void toDASL(IStructuredWriter* writer, const std::string& propertyName) override;
    std::string getValue() const override { return m_text; }
    // Raises UnimplementedException: a quick search has no condition.
    std::shared_ptr<SearchCondition> getCondition() const override;
    void dispatch(ISearchCriteriaDispatcher* dispatcher) override;

private:
    std::string m_text;
    std::shared_ptr<const QuickSearchConfig> m_config;
};

// Tests that a property is empty (flag true) or not (flag false); made directly, never stored.
class PropertyExistsCriteriaData : public SearchCriteriaData
{
public:
    explicit PropertyExistsCriteriaData(bool flag) : m_flag(flag) {}
    static std::shared_ptr<PropertyExistsCriteriaData> create(bool flag);

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void toDASL(IStructuredWriter* writer, const std::string& propertyName) override;
    std::string getValue() const override { return {}; }
    std::shared_ptr<SearchCondition> getCondition() const override { return {}; }
    void dispatch(ISearchCriteriaDispatcher*) override {}

private:
    bool m_flag;
};

// Visitor of the criteria kinds; the interface picks its value editors with it.
class ISearchCriteriaDispatcher
{
public:
    virtual ~ISearchCriteriaDispatcher() = default;
    virtual void process(const StringSearchCriteriaData* data) = 0;
    virtual void process(const IntegerSearchCriteriaData* data) = 0;
    virtual void process(const DecimalSearchCriteriaData* data) = 0;
    virtual void process(const FileSizeSearchCriteriaData* data) = 0;
    virtual void process(const PicklistSearchCriteriaData* data) = 0;
    virtual void process(const DateSearchCriteriaData* data) = 0;
    virtual void process(const UsernameSearchCriteriaData* data) = 0;
    virtual void process(const TemplateNameSearchCriteriaData* data) = 0;
    virtual void process(const ContentSearchCriteriaData* data) = 0;
    virtual void process(const QuickSearchCriteriaData* data) = 0;
};

// One line of a search: a qualified property name and its typed data (possibly none).
class SearchCriteria : public virtual IStructuredSerializable, public IStructuredDeserializable
{
public:
    SearchCriteria() = default;
    SearchCriteria(std::string tagName, std::shared_ptr<SearchCriteriaData> data);

    // The content of the "criteria" element the saved search opened.
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    const std::string& getTagName() const { return m_tagName; }
    std::shared_ptr<SearchCriteriaData> getCriteriaData() const { return m_data; }
    void toDASL(IStructuredWriter* writer) const;

private:
    std::string m_tagName;
    std::shared_ptr<SearchCriteriaData> m_data;
};

// Empty data of the kind a property type takes.
class SCDFactoryImpl : public Properties::IPropertyDispatcher
{
public:
    std::shared_ptr<SearchCriteriaData> m_result;

    void process(const Properties::PropertyBaseType*) override;
    void process(const Properties::StringPropertyType*) override;
    void process(const Properties::CommentPropertyType*) override;
    void process(const Properties::IntegerPropertyType*) override;
    void process(const Properties::DecimalPropertyType*) override;
    void process(const Properties::PickListType*) override;
    void process(const Properties::DatePropertyType*) override;
    void process(const Properties::DateRfc3339PropertyType*) override;
    void process(const Properties::FileSizePropertyType*) override;
    void process(const Properties::UserNamePropertyType*) override;
    void process(const Properties::TemplateNamePropertyType*) override;
    void process(const Properties::ContentSearchPropertyType*) override;
    void process(const Properties::QuickSearchPropertyType*) override;
};

// Existing data turned into the kind a property type takes, keeping condition and value.
class SCDFactoryWithValue : public Properties::IPropertyDispatcher
{
public:
    explicit SCDFactoryWithValue(std::shared_ptr<SearchCriteriaData> existing)
        : m_existing(std::move(existing))
    {
    }

    std::shared_ptr<SearchCriteriaData> m_result;
    std::shared_ptr<SearchCriteriaData> m_existing;

    void process(const Properties::PropertyBaseType*) override;
    void process(const Properties::StringPropertyType*) override;
    void process(const Properties::CommentPropertyType*) override;
    void process(const Properties::IntegerPropertyType*) override;
    void process(const Properties::DecimalPropertyType*) override;
    void process(const Properties::PickListType*) override;
    void process(const Properties::DatePropertyType*) override;
    void process(const Properties::DateRfc3339PropertyType*) override;
    void process(const Properties::FileSizePropertyType*) override;
    void process(const Properties::UserNamePropertyType*) override;
    void process(const Properties::TemplateNamePropertyType*) override;
    void process(const Properties::ContentSearchPropertyType*) override;
    void process(const Properties::QuickSearchPropertyType*) override;

private:
    template <typename T> void convert();
};

class SearchCriteriaDataFactory
{
public:
    static std::shared_ptr<SearchCriteriaData>
    create(const std::shared_ptr<const Properties::PropertyDef>& def);
    // `existing` must be given.
    static std::shared_ptr<SearchCriteriaData>
    create(const std::shared_ptr<const Properties::PropertyDef>& def,
           const std::shared_ptr<SearchCriteriaData>& existing);
};

// Rebuilds stored data from its "criteria" element by its "type"; empty for an unknown type.
class SearchCriteriaDataReader
{
public:
    static std::shared_ptr<SearchCriteriaData> create(const std::shared_ptr<const IStructuredReader>& reader);

private:
    static std::map<std::string, std::function<std::shared_ptr<SearchCriteriaData>()>> s_creators;
    static std::once_flag s_creatorsOnce;
};

} // namespace VelLox::DavClient
