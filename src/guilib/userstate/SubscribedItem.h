#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QtCore/QString>

#include <memory>

namespace VelLox::Gui {

// One object the user gets e-mail notifications about; title and path as they were when it was listed.
class SubscribedItem
{
public:
    explicit SubscribedItem(GuiDavObjectPtr object)
        : m_title(object ? object->displayName() : QString()), m_urlPath(object ? object->path() : QString()),
          m_davObject(std::move(object))
    {
    }

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    const QString& urlPath() const { return m_urlPath; }
    void setUrlPath(const QString& path) { m_urlPath = path; }
    const GuiDavObjectPtr& davObject() const { return m_davObject; }
    void setDavObject(GuiDavObjectPtr object) { m_davObject = std::move(object); }

private:
    QString m_title;
    QString m_urlPath;
    GuiDavObjectPtr m_davObject;
};

using SubscribedItemPtr = std::shared_ptr<SubscribedItem>;

} // namespace VelLox::Gui
