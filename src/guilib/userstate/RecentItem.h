#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

namespace VelLox::Gui {

class RecentItem;
using RecentItemPtr = std::shared_ptr<RecentItem>;

// One recent document; its title is always its object's.
class RecentItem
{
public:
    explicit RecentItem(GuiDavObjectPtr object, QString storedId = {})
        : m_davObject(std::move(object)), m_storedId(std::move(storedId))
    {
    }

    const GuiDavObjectPtr& davObject() const { return m_davObject; }
    void setDavObject(GuiDavObjectPtr object) { m_davObject = std::move(object); }
    QString title() const { return m_davObject ? m_davObject->displayName() : QString(); }
    QString urlPath() const { return m_davObject ? m_davObject->path() : QString(); }
    // The object's id, else the id the stored list gave (the object not read from the server yet).
    QString velloxID() const
    {
        const QString own = m_davObject ? m_davObject->velloxID() : QString();
        return own.isEmpty() ? m_storedId : own;
    }

private:
    GuiDavObjectPtr m_davObject;
    QString m_storedId;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::RecentItemPtr)
