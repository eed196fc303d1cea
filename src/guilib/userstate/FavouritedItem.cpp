/*
 * Pairs a server object with an optional user title and falls back step by step when one of them
 * is missing.
 */
#include "guilib/userstate/FavouritedItem.h"

namespace VelLox::Gui {

FavouritedItemPtr FavouritedItem::favouriteWithDavObject(GuiDavObjectPtr object)
{
    return std::make_shared<FavouritedItem>(std::move(object));
}

FavouritedItem::FavouritedItem(GuiDavObjectPtr object) : m_davObject(std::move(object)) {}

QString FavouritedItem::displayName() const
{
    if (m_renamedTitle)
        return *m_renamedTitle;
    return m_davObject ? m_davObject->displayName() : QStringLiteral("<Unnamed>");
}

// With the title gone, displayName() follows later renames of the object instead of holding on to
// the old name.
void FavouritedItem::cleanTitle()
{
    if (m_davObject && m_renamedTitle && m_davObject->displayName() == *m_renamedTitle)
        m_renamedTitle.reset();
}

QString FavouritedItem::velloxID() const
{
    const QString own = m_davObject ? m_davObject->velloxID() : QString();
    return own.isEmpty() ? m_storedId : own;
}

} // namespace VelLox::Gui
