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
    using ReasonFunc = std::function<QString()>;

    explicit ValidatableToolbarItem(const QString& identifier, QObject* parent = nullptr);

    const QString& identifier() const { return m_identifier; }
    void setValidateFunc(ValidateFunc validate) { m_validate = std::move(validate); }
    // Why the item is disabled when it is: asked only then, shown in its tooltip and status tip.
    void setReasonFunc(ReasonFunc reason) { m_reason = std::move(reason); }
    // With a validation function, enabled exactly when it answers true; otherwise left as it is.
    virtual void validate();
    // The item's own tooltip, kept apart from a reason shown after it.
    static void setOwnToolTip(QAction* item, const QString& toolTip);
    // The item's own tooltip with the reason on a line of its own (only the tooltip when the reason is
    // empty), and the reason as its status tip.
    static void showReason(QAction* item, const QString& reason);
    // The overflow menu's form: a menu item with the item's label that triggers the item, and knows it.
    void setupOverflowMenuItem();
    QAction* menuFormRepresentation() const { return m_menuForm; }

protected:
    // The tooltip has changed: a view of the item shows it too.
    virtual void toolTipChanged() {}

private:
    QString m_identifier;
    ValidateFunc m_validate;
    ReasonFunc m_reason;
    QPointer<QAction> m_menuForm;
};

} // namespace VelLox::Gui
