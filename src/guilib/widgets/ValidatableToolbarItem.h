#pragma once

#include <QPointer>
#include <QWidgetAction>

#include <functional>

namespace VelLox::Gui {

// A toolbar item that validates itself through a function; QToolBar's extension menu shows its menu form
// when the toolbar is too narrow. Main thread.
class ValidatableToolbarItem : public QWidgetAction
{
    Q_OBJECT

public:
    using ValidateFunc = std::function<bool()>;

    explicit ValidatableToolbarItem(const QString& identifier, QObject* parent = nullptr);

    const QString& identifier() const { return m_identifier; }
    void setValidateFunc(ValidateFunc validate) { m_validate = std::move(validate); }
    // With a validation function, enabled exactly when it answers true; otherwise left as it is.
    virtual void validate();
    // The overflow menu's form: a menu item with the item's label that triggers the item, and knows it.
    void setupOverflowMenuItem();
    QAction* menuFormRepresentation() const { return m_menuForm; }

private:
    QString m_identifier;
    ValidateFunc m_validate;
    QPointer<QAction> m_menuForm;
};

} // namespace VelLox::Gui
