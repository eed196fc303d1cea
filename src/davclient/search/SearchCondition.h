#pragma once

#include "common/IStructuredSerializable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace VelLox {
class IStructuredWriter;
}

namespace VelLox::DavClient {

// The comparison a search criterion applies to one property, written as one DASL expression. Conditions
// hold no value; the factory's instances are shared by every criterion of the process and stay
// case-insensitive.
class SearchCondition : public virtual IStructuredSerializable, public IStructuredDeserializable
{
public:
    // Writes the attribute "type" (the tag) on the element the caller opened.
    void save(IStructuredWriter* writer) const override;
    // Nothing to read: the factory brings a stored condition back from its "type".
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    virtual const std::string& getTag() const = 0;
    virtual const std::string& getDaslTag() const = 0;
    virtual std::int32_t getParameterCount() const;
    virtual void toDASL(IStructuredWriter* writer, const std::string& propertyName,
                        const std::string& value) const;
    virtual std::string getDaslValue(const std::string& value) const;
    virtual const std::string& getXsType() const = 0;
    virtual bool isCaseSensitive() const { return m_caseSensitive; }
    virtual bool hasCaseSensitive() const { return true; }

    // Only on a condition that belongs to one criterion, never on a shared one.
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }

private:
    bool m_caseSensitive = false;
};

class ConditionStringLike : public virtual SearchCondition
{
public:
    static const std::string s_wild;
    // Puts "\" before every "%", "_" and "\" of the value.
    static std::string escapeValue(const std::string& value);

    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
    std::int32_t getParameterCount() const override { return 1; }
};

// Full-text conditions: "contains" with the words, no property, always caseless.
class ConditionContent : public SearchCondition
{
public:
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
    std::int32_t getParameterCount() const override { return 0; }
    void toDASL(IStructuredWriter* writer, const std::string& propertyName,
                const std::string& value) const override;

protected:
    ConditionContent() = default;
};

#define VELLOX_SEARCH_CONDITION_TAG                                                                          \
public:                                                                                                      \
    static const std::string Tag;                                                                            \
    const std::string& getTag() const override                                                               \
    {                                                                                                        \
        return Tag;                                                                                          \
    }

class ConditionStringAny : public ConditionStringLike
{
    VELLOX_SEARCH_CONDITION_TAG
    void toDASL(IStructuredWriter* writer, const std::string& propertyName,
                const std::string& value) const override;
    std::string getDaslValue(const std::string& value) const override;
};

class ConditionStringStartsWith : public ConditionStringLike
{
    VELLOX_SEARCH_CONDITION_TAG
    std::string getDaslValue(const std::string& value) const override;
};

class ConditionStringEndsWith : public ConditionStringLike
{
    VELLOX_SEARCH_CONDITION_TAG
    std::string getDaslValue(const std::string& value) const override;
};

class ConditionStringContains : public ConditionStringLike
{
    VELLOX_SEARCH_CONDITION_TAG
    std::string getDaslValue(const std::string& value) const override;
};

class ConditionStringEquals : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

class ConditionIntEquals : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

class ConditionIntGreaterThanOrEqual : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

class ConditionIntLessThanOrEqual : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

class ConditionIntLessThan : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

// The decimal conditions report their own tag, so a decimal criterion saved and read back keeps the
// "float" literal type.
class ConditionFloatEquals : public ConditionIntEquals
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getXsType() const override;
};

class ConditionFloatGreaterThanOrEqual : public ConditionIntGreaterThanOrEqual
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getXsType() const override;
};

class ConditionFloatLessThanOrEqual : public ConditionIntLessThanOrEqual
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getXsType() const override;
};

class ConditionFloatLessThan : public ConditionIntLessThan
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getXsType() const override;
};

class ConditionDateEquals : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

class ConditionDateOnAfter : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

class ConditionDateOnBefore : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
};

// First and last day, eight digits each, of the relative range `tag` names around the given day (month
// 1-12). Weeks run Monday to Sunday.
std::pair<std::string, std::string> relativeDateRange(const std::string& tag, int year, int month, int day);

// Relative ranges: an "and" of on-or-after the first day and on-or-before the last day around today.
class ConditionDateRelative : public SearchCondition
{
public:
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
    std::int32_t getParameterCount() const override { return 0; }
    void toDASL(IStructuredWriter* writer, const std::string& propertyName,
                const std::string& value) const override;
};

class ConditionDateThisWeek : public ConditionDateRelative
{
    VELLOX_SEARCH_CONDITION_TAG
};

class ConditionDateLastWeek : public ConditionDateRelative
{
    VELLOX_SEARCH_CONDITION_TAG
};

class ConditionDateThisMonth : public ConditionDateRelative
{
    VELLOX_SEARCH_CONDITION_TAG
};

class ConditionDateLastMonth : public ConditionDateRelative
{
    VELLOX_SEARCH_CONDITION_TAG
};

class ConditionContentPhrase : public ConditionContent
{
    VELLOX_SEARCH_CONDITION_TAG
    std::string getDaslValue(const std::string& value) const override;
};

class ConditionContentAny : public ConditionContent
{
    VELLOX_SEARCH_CONDITION_TAG
    // Words become alternatives joined by "|"; a quoted run stays one alternative.
    std::string getDaslValue(const std::string& value) const override;
};

class ConditionContentAll : public ConditionContent
{
    VELLOX_SEARCH_CONDITION_TAG
};

class ConditionContentAdvanced : public ConditionContent
{
    VELLOX_SEARCH_CONDITION_TAG
};

class ConditionQuickSearch : public SearchCondition
{
    VELLOX_SEARCH_CONDITION_TAG
    const std::string& getDaslTag() const override;
    const std::string& getXsType() const override;
    std::int32_t getParameterCount() const override { return 0; }
    void toDASL(IStructuredWriter* writer, const std::string& propertyName,
                const std::string& value) const override;
};

#undef VELLOX_SEARCH_CONDITION_TAG

// Hands out the one shared condition of each tag. Any thread; the table is filled once.
class SearchConditionFactory
{
public:
    // An unregistered tag gives a new case-insensitive string "equals" of the caller's own.
    static std::shared_ptr<SearchCondition> create(const std::string& tag);
    // From a stored condition element; no reader gives a new string "equals".
    static std::shared_ptr<SearchCondition> create(const std::shared_ptr<const IStructuredReader>& reader);

private:
    static void fill();
    template <typename T> static void addItem();

    static std::map<std::string, std::shared_ptr<SearchCondition>> m_items;
};

} // namespace VelLox::DavClient
