/*
 * Enables or disables a toolbar item by asking its validation function, then puts the reason for a
 * disabled state on both the item and its overflow menu form. The tooltip proper is kept in a
 * dynamic property, from which each new text is built.
 */
#include "guilib/widgets/ValidatableToolbarItem.h"

namespace VelLox::Gui {

ValidatableToolbarItem::ValidatableToolbarItem(const QString& identifier, QObject* parent)
    : QWidgetAction(parent), m_identifier(identifier)
{
    setObjectName(identifier);
}

namespace {

const char* const OwnToolTip = "ownToolTip";

} // namespace

void ValidatableToolbarItem::validate()
{
    if (!m_validate)
        return;
    const bool enabled = m_validate();
    setEnabled(enabled);
    if (!m_reason)
        return;
    // An enabled item passes an empty reason, which clears the one shown before.
    const QString reason = enabled ? QString() : m_reason();
    showReason(this, reason);
    if (m_menuForm)
        showReason(m_menuForm, reason);
    toolTipChanged();
}

void ValidatableToolbarItem::setOwnToolTip(QAction* item, const QString& toolTip)
{
    item->setProperty(OwnToolTip, toolTip);
    item->setToolTip(toolTip);
}

void ValidatableToolbarItem::showReason(QAction* item, const QString& reason)
{
    // Saved before a reason is first appended; reading toolTip() every time would pile up reasons
    // with each validation.
    const QVariant stored = item->property(OwnToolTip);
    // An item without a tooltip of its own shows its text, as Qt does.
    const QString own = stored.isValid() ? stored.toString() : item->toolTip();
    if (!stored.isValid())
        item->setProperty(OwnToolTip, own);
    item->setToolTip(reason.isEmpty() ? own : own + QLatin1Char('\n') + reason);
    item->setStatusTip(reason);
}

void ValidatableToolbarItem::setupOverflowMenuItem()
{
    // A repeated call replaces the earlier form; on the first the pointer is null and the delete
    // does nothing.
    delete m_menuForm;
    m_menuForm = new QAction(text(), this);
    m_menuForm->setData(QVariant::fromValue<QObject*>(this));
    connect(m_menuForm, &QAction::triggered, this, [this] { activate(QAction::Trigger); });
}

} // namespace VelLox::Gui
