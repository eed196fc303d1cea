#pragma once

#include "guilib/model/OCChoice.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/tags/ValidatorCallback.h"

#include <QtCore/QString>

#include <memory>

namespace VelLox::Gui {

class TagEditRow;
using TagEditRowPtr = std::shared_ptr<TagEditRow>;

// One row of the tag-entry table: a tag, its value as text (dates "YYYY-MM-DD", user names the login),
// and the state its editors and indicator show. The tag's choices are read when the row is made and kept:
// a scripted definition runs a program each time it is asked.
class TagEditRow
{
public:
    static constexpr double InitialHeight = 25.0;

    bool canbeMultiline() const { return m_canbeMultiline; }
    void setCanbeMultiline(bool multiline) { m_canbeMultiline = multiline; }
    bool isMandatory() const { return m_isMandatory; }
    void setIsMandatory(bool mandatory) { m_isMandatory = mandatory; }
    bool canDelete() const { return m_canDelete; }
    void setCanDelete(bool canDelete) { m_canDelete = canDelete; }
    bool isValid() const { return m_isValid; }
    void setIsValid(bool valid) { m_isValid = valid; }
    // The value is the one the object carries, kept although its definition no longer accepts it.
    bool isKeptValue() const { return m_isKeptValue; }
    void setIsKeptValue(bool kept) { m_isKeptValue = kept; }
    bool isValidating() const { return m_isValidating; }
    void setIsValidating(bool validating) { m_isValidating = validating; }
    bool isMouseOver() const { return m_isMouseOver; }
    void setIsMouseOver(bool over) { m_isMouseOver = over; }

    // The definition's display name when there is a definition.
    QString tagName() const { return m_propertyDef ? m_propertyDef->displayName() : m_tagName; }
    void setTagName(const QString& name) { m_tagName = name; }
    const QString& tagValue() const { return m_tagValue; }
    void setTagValue(const QString& value) { m_tagValue = value; }
    const OCPropertyDefPtr& propertyDef() const { return m_propertyDef; }
    void setPropertyDef(const OCPropertyDefPtr& definition) { m_propertyDef = definition; }
    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    // Nothing when the tag offers no choices.
    const OCChoiceList& choices() const { return m_choices; }
    void setChoices(const OCChoiceList& choices) { m_choices = choices; }

    void setValidator(ValidatorCallback::Validator validator)
    {
        m_validator.setValidator(std::move(validator));
    }
    const ValidatorCallback& validator() const { return m_validator; }

    // What an empty value field shows.
    QString placeholder() const;

private:
    bool m_canbeMultiline = false;
    bool m_isMandatory = false;
    bool m_canDelete = false;
    bool m_isValid = true;
    bool m_isKeptValue = false;
    bool m_isValidating = false;
    bool m_isMouseOver = false;
    QString m_tagName;
    QString m_tagValue;
    OCPropertyDefPtr m_propertyDef;
    double m_height = InitialHeight;
    OCChoiceList m_choices;
    ValidatorCallback m_validator;
};

} // namespace VelLox::Gui
