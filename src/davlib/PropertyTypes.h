/*
 * Describes the kinds of value a property can have: a type object checks value texts, offers a
 * default selection and hands out the formatter for display and sorting. It holds rules, not a
 * value, so one instance can serve several properties and is passed around as a shared pointer to
 * const. Code that must act by kind implements the dispatcher and calls dispatch on a type, which
 * calls back a process overload, so no casts are needed. Pick lists are filled through a non-const
 * pointer before they are shared.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace VelLox::Properties {

class PropertyFormatter;
class IPropertyDispatcher;

// One pick-list entry: `value` is what users see and what validation compares.
class PropertyChoice
{
public:
    PropertyChoice(const std::string& realValue, const std::string& value, const std::string& icon,
                   bool allowed)
        : m_realValue(realValue), m_value(value), m_icon(icon), m_allowed(allowed)
    {
    }

    const std::string& getRealValue() const { return m_realValue; }
    const std::string& getValue() const { return m_value; }
    const std::string& getIcon() const { return m_icon; }
    // findValue also returns entries that are not allowed, so a caller that looks a choice up has
    // to test this flag itself.
    bool isAllowed() const { return m_allowed; }

private:
    std::string m_realValue;
    std::string m_value;
    std::string m_icon;
    bool m_allowed;
};

bool isChoiceName(const PropertyChoice& choice, const std::string& text);

// Inherits from std::vector, which has no virtual destructor, so a list must not be deleted
// through a pointer to the vector. findValue returns a pointer into the vector's storage; adding a
// choice can reallocate that storage and leave the pointer dangling.
class PropertyChoiceList : public std::vector<PropertyChoice>
{
public:
    // The first choice whose value is `value`, allowed or not; null when there is none.
    const PropertyChoice* findValue(const std::string& value) const;
};

// A value type: validates value texts and names the formatter that shows and sorts them.
class PropertyBaseType
{
public:
    virtual ~PropertyBaseType() = default;
    virtual void dispatch(IPropertyDispatcher* dispatcher) const = 0;
    virtual bool isValid(const std::string& value) const = 0;
    virtual std::string getDefaultSelection() const { return {}; }
    // DatePropertyType returns 0 and the other types here keep this 1, DateRfc3339PropertyType
    // included, so the number does not identify every date type.
    virtual int getPropertyType() const { return 1; }
    // Not pure: a type that does not override this, such as the integer or pick-list type, uses
    // the base formatter. Date, file size and user name supply their own.
    virtual std::shared_ptr<const PropertyFormatter> formatter() const;
};

using PropertyTypePtr = std::shared_ptr<const PropertyBaseType>;

class StringPropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    // An empty expression accepts every value.
    static PropertyTypePtr create(const std::string& regex);

    explicit StringPropertyType(const std::string& regex) : m_regex(regex) {}
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string& value) const override;
    const std::string& getRegex() const { return m_regex; }

private:
    std::string m_regex;
};

// Named by the dispatcher only; nothing makes one.
class CommentPropertyType : public PropertyBaseType
{
public:
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
};

class IntegerPropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    static PropertyTypePtr create(int min, int max);

    IntegerPropertyType(int min, int max) : m_min(min), m_max(max) {}
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string& value) const override;
    int getMin() const { return m_min; }
    int getMax() const { return m_max; }

private:
    int m_min;
    int m_max;
};

class DecimalPropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    static PropertyTypePtr create(float min, float max, float resolution);

    // The limits are floats, which hold about seven significant digits: a bound of 16777217 is
    // stored as 16777216. Choose limits that survive this rounding.
    DecimalPropertyType(float min, float max, float resolution)
        : m_min(min), m_max(max), m_resolution(resolution)
    {
    }
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string& value) const override;
    float getMin() const { return m_min; }
    float getMax() const { return m_max; }
    float getResolution() const { return m_resolution; }

private:
    float m_min;
    float m_max;
    float m_resolution;
};

// Built in steps: createSingle, then addValue and the setters, then conversion to PropertyTypePtr.
// The conversion shares the same object instead of copying it, so a mutable pointer kept
// afterwards can still change what the holders see.
class PickListType : public PropertyBaseType
{
public:
    // A mutable list to fill before it is shared as a const type.
    static std::shared_ptr<PickListType> createSingle();

    PickListType();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string& value) const override;
    std::string getDefaultSelection() const override { return m_defaultSelection; }

    // Takes its arguments in the order of the PropertyChoice constructor. The first three are all
    // strings, so swapping realValue and value compiles but makes validation compare the wrong
    // text.
    void addValue(const std::string& realValue, const std::string& value, const std::string& icon,
                  bool allowed);
    // The selection is not checked against the choices here, so it may be set before they are
    // added, and a text that matches no choice is kept as it is.
    void setDefaultSelection(const std::string& selection) { m_defaultSelection = selection; }
    void setItemType(const PropertyTypePtr& itemType) { m_itemType = itemType; }
    PropertyTypePtr getItemType() const { return m_itemType; }
    // Returns a copy, so editing it leaves the type unchanged. Keep the copy in a variable before
    // calling findValue on it: a pointer found in the temporary dangles once the full expression
    // ends.
    PropertyChoiceList getChoices() const { return m_choices; }

private:
    PropertyChoiceList m_choices;
    std::string m_defaultSelection;
    PropertyTypePtr m_itemType;
};

class DatePropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string& value) const override;
    int getPropertyType() const override { return 0; }
    std::shared_ptr<const PropertyFormatter> formatter() const override;
};

// Named by the dispatcher only; nothing makes one.
class DateRfc3339PropertyType : public PropertyBaseType
{
public:
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
};

class FileSizePropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string& value) const override;
    std::shared_ptr<const PropertyFormatter> formatter() const override;
};

// Values are login names.
class UserNamePropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
    std::shared_ptr<const PropertyFormatter> formatter() const override;
};

// A tag group header, not a value-carrying tag.
class GroupPseudoPropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
};

class ContentSearchPropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
};

class QuickSearchPropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
};

// Values are folder-template names.
class TemplateNamePropertyType : public PropertyBaseType
{
public:
    static PropertyTypePtr create();
    void dispatch(IPropertyDispatcher* dispatcher) const override;
    bool isValid(const std::string&) const override { return true; }
};

// The visitor over value types; each type calls the overload for itself (the group type the generic one).
class IPropertyDispatcher
{
public:
    virtual ~IPropertyDispatcher() = default;
    // Overload resolution falls back to this one for a type without an overload of its own,
    // because a derived pointer converts to the base pointer. A new type therefore compiles and
    // lands here unnoticed until it gets an overload; adding that as pure virtual forces each
    // concrete visitor to handle it.
    virtual void process(const PropertyBaseType* type) = 0;
    virtual void process(const StringPropertyType* type) = 0;
    virtual void process(const CommentPropertyType* type) = 0;
    virtual void process(const IntegerPropertyType* type) = 0;
    virtual void process(const DecimalPropertyType* type) = 0;
    virtual void process(const PickListType* type) = 0;
    virtual void process(const DatePropertyType* type) = 0;
    virtual void process(const DateRfc3339PropertyType* type) = 0;
    virtual void process(const FileSizePropertyType* type) = 0;
    virtual void process(const UserNamePropertyType* type) = 0;
    virtual void process(const TemplateNamePropertyType* type) = 0;
    virtual void process(const ContentSearchPropertyType* type) = 0;
    virtual void process(const QuickSearchPropertyType* type) = 0;
};

// What definitions need from the connected server; the server client implements it.
class IPropertyContext
{
public:
    virtual ~IPropertyContext() = default;
    virtual PropertyChoiceList getTemplateChoices() const = 0;
    virtual PropertyChoiceList getUserChoices() const = 0;
    virtual std::string fullNameForUser(const std::string& login) const = 0;
};

} // namespace VelLox::Properties
