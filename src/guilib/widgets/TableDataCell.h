#pragma once

#include "guilib/model/OCPropertyDef.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace VelLox::Gui {

class TableViewWithPopup;
class TableDataCell;

// One cell of a tag-value table row: its text, the editor it brings (a pop-up of choices, or a text field
// with a placeholder; none: the table's own), its validator and the tag it belongs to.
class TableDataCell
{
public:
    using Validator = std::function<bool(TableViewWithPopup* table, TableDataCell* cell)>;

    const QString& value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    // A pop-up editor of these choices; the value is the chosen title.
    const std::optional<QStringList>& choices() const { return m_choices; }
    void setChoices(std::optional<QStringList> choices) { m_choices = std::move(choices); }
    // A pop-up editor whose items are made only when it opens (long pick lists): titles with their enabled
    // flags. The value is the chosen title.
    struct PopupItem
    {
        QString title;
        bool enabled = true;
    };
    using PopupItems = std::function<QList<PopupItem>()>;
    const PopupItems& popupItems() const { return m_popupItems; }
    void setPopupItems(PopupItems items) { m_popupItems = std::move(items); }
    bool hasPopup() const { return m_choices.has_value() || bool(m_popupItems); }
    // Said by the status column of a valid row in place of the definition's tooltip (a value kept though
    // the definitions no longer accept it); empty: nothing to say.
    const QString& note() const { return m_note; }
    void setNote(const QString& note) { m_note = note; }
    const QString& placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder) { m_placeholder = placeholder; }
    const OCPropertyDefPtr& propertyDef() const { return m_propertyDef; }
    void setPropertyDef(const OCPropertyDefPtr& definition) { m_propertyDef = definition; }

    // The validator runs only while `target` lives; once it is gone the cell counts as invalid, as an
    // unanswered question would.
    void setValidator(Validator validator, QObject* target);
    bool hasValidator() const { return static_cast<bool>(m_validator); }
    // Nullopt without a validator.
    std::optional<bool> validate(TableViewWithPopup* table);

private:
    QString m_value;
    std::optional<QStringList> m_choices;
    PopupItems m_popupItems;
    QString m_placeholder;
    QString m_note;
    OCPropertyDefPtr m_propertyDef;
    Validator m_validator;
    QPointer<QObject> m_validatorTarget;
};

} // namespace VelLox::Gui
