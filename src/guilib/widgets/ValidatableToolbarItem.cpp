#include "guilib/widgets/ValidatableToolbarItem.h"

namespace VelLox::Gui {

ValidatableToolbarItem::ValidatableToolbarItem(const QString& identifier, QObject* parent)
    : QWidgetAction(parent), m_identifier(identifier)
{
    setObjectName(identifier);
}

void ValidatableToolbarItem::validate()
{
    if (m_validate)
        setEnabled(m_validate());
}

void ValidatableToolbarItem::setupOverflowMenuItem()
{
    delete m_menuForm;
    m_menuForm = new QAction(text(), this);
    m_menuForm->setData(QVariant::fromValue<QObject*>(this));
    connect(m_menuForm, &QAction::triggered, this, [this] { activate(QAction::Trigger); });
}

} // namespace VelLox::Gui
