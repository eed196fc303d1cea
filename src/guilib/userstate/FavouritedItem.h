#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace VelLox::Gui {

class FavouritedItem;
using FavouritedItemPtr = std::shared_ptr<FavouritedItem>;

// One favourite: a server object and the title the user gave it. Two favourites are the same only when
// they are the same item.
class FavouritedItem
{
public:
    static FavouritedItemPtr favouriteWithDavObject(GuiDavObjectPtr object);
    explicit FavouritedItem(GuiDavObjectPtr object);

    // The renamed title when there is one (also an empty one), else the object's display name, else
    // "<Unnamed>".
    QString displayName() const;
    bool hasRenamedTitle() const { return m_renamedTitle && !m_renamedTitle->isEmpty(); }
    // Drops a renamed title that equals the object's display name.
    void cleanTitle();
    bool isFolder() const { return m_davObject && m_davObject->isCollection(); }

    const std::optional<QString>& renamedTitle() const { return m_renamedTitle; }
    void setRenamedTitle(std::optional<QString> title) { m_renamedTitle = std::move(title); }
    const GuiDavObjectPtr& davObject() const { return m_davObject; }
    void setDavObject(GuiDavObjectPtr object) { m_davObject = std::move(object); }
    // The object's id; while the object does not answer one (not read from the server yet), the id the
    // stored list gave, so that a save keeps it.
    QString velloxID() const;
    void setStoredId(const QString& id) { m_storedId = id; }

private:
    std::optional<QString> m_renamedTitle;
    GuiDavObjectPtr m_davObject;
    QString m_storedId;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::FavouritedItemPtr)
