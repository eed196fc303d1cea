#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox {
class DateTime;
class IStructuredReader;
} // namespace VelLox

namespace VelLox::Properties {

class IPropertyContext;

using ValueReader = std::shared_ptr<const IStructuredReader>;

// How the formatters read a value, for callers that read a value once and order it many times.
// The text; empty for no value.
std::string valueText(const ValueReader& value);
// The whole size; 0 for an empty, unreadable or non-numeric value.
std::uint64_t sizeOrZero(const ValueReader& value);
// The date-time; `now` for an empty or unreadable value.
DateTime dateOr(const ValueReader& value, const DateTime& now);

// Shows a property value held as a reader over its element (which may be empty) and orders two values.
class PropertyFormatter
{
public:
    virtual ~PropertyFormatter() = default;
    virtual std::string toString(const ValueReader& value,
                                 const std::shared_ptr<const IPropertyContext>& context) const = 0;
    // Negative, zero or positive.
    virtual int compare(const ValueReader& a, const ValueReader& b) const = 0;
};

class StringPropertyFormatter : public virtual PropertyFormatter
{
public:
    static std::shared_ptr<const PropertyFormatter> instance();
    std::string toString(const ValueReader& value,
                         const std::shared_ptr<const IPropertyContext>& context) const override;
    int compare(const ValueReader& a, const ValueReader& b) const override;
};

class FileSizePropertyFormatter : public virtual PropertyFormatter
{
public:
    static std::shared_ptr<const PropertyFormatter> instance();
    // Empty for an empty, unreadable or zero size.
    std::string toString(const ValueReader& value,
                         const std::shared_ptr<const IPropertyContext>& context) const override;
    int compare(const ValueReader& a, const ValueReader& b) const override;
};

class DateRfc1123PropertyFormatter : public virtual PropertyFormatter
{
public:
    static std::shared_ptr<const PropertyFormatter> instance();
    // Local time in the "%+" form; the text unchanged when it is no RFC 1123 date.
    std::string toString(const ValueReader& value,
                         const std::shared_ptr<const IPropertyContext>& context) const override;
    // An empty or unreadable side counts as the moment of the comparison.
    int compare(const ValueReader& a, const ValueReader& b) const override;
    // The same with that moment given.
    static int compareAt(const ValueReader& a, const ValueReader& b, const DateTime& now);
};

class UserNamePropertyFormatter : public virtual PropertyFormatter
{
public:
    static std::shared_ptr<const PropertyFormatter> create();
    // The context's full name of the login; the context must be set.
    std::string toString(const ValueReader& value,
                         const std::shared_ptr<const IPropertyContext>& context) const override;
    // Orders by login, not by full name.
    int compare(const ValueReader& a, const ValueReader& b) const override;
};

} // namespace VelLox::Properties
