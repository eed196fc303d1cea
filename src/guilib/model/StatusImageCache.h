#pragma once

#include "guilib/model/ImageCacheItem.h"
#include "guilib/model/StatusImageSource.h"

#include <QHash>

#include <memory>

namespace VelLox::DavClient {
class WebDavClient;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavClient;
class GuiDavFolder;

// Chooses the small image shown for a server object and keeps the images it loaded: built-in artwork by
// name, and images of the server's image folder (mirrored locally) by file name, which win over a
// built-in image of the same name. An image is decided once per name and kept while the cache lives, also
// when the connection reports changed objects: the local image folder changes only at login. One per
// connection. Main thread.
class StatusImageCache : public StatusImageSource
{
public:
    // The image chosen for an object: a built-in name (with its selected variant) or a file name of
    // the image folder with the built-in name that stands in when there is no such file.
    struct Choice
    {
        QString name;
        QString fallBack;
        QString selectedName;
        bool custom = false;
        bool operator==(const Choice& other) const = default;
    };

    // `notifier`: the connection whose objects the images are for, when there is one; not owned.
    explicit StatusImageCache(std::shared_ptr<DavClient::WebDavClient> client,
                              GuiDavClient* notifier = nullptr);

    GuiDavClient* notifier() const { return m_notifier; }

    Choice chooseForDavObject(const GuiDavObjectPtr& object, bool selected, bool ignoreCheckout) const;

    QIcon imageForDavObject(const GuiDavObjectPtr& object, bool selected) override
    {
        return imageForDavObject(object, selected, false);
    }
    QIcon imageForDavObject(const GuiDavObjectPtr& object, bool selected, bool ignoreCheckout);
    QIcon emailImageForDavObject(const GuiDavObjectPtr& object, bool selected) override;
    QIcon emailStatusHeaderImage() override;
    // An image file name: its extension's image, else the document image.
    QIcon imageForFileName(const QString& fileName);
    // A name from the server counts only as one file name inside the local image folder; anything
    // else gives the fall-back.
    QIcon getCustomImage(const QString& name, const QString& fallBack);
    // Built-in artwork; null for an unknown name.
    static QIcon namedImage(const QString& name);

private:
    Choice chooseForFolder(const GuiDavFolder& folder, bool selected, bool ignoreCheckout) const;
    Choice chooseForDocument(const GuiDavObject& document, bool selected) const;
    QString imageFolder() const;

    std::shared_ptr<DavClient::WebDavClient> m_davClient;
    GuiDavClient* const m_notifier;
    QHash<QString, ImageCacheItem> m_items;
    // Built-in images as imageForDavObject composes them, by name, selected name and state: every row
    // painted asks, and loading the artwork (and drawing the selected variant) each time held the paint.
    QHash<QString, QIcon> m_builtIn;
};

} // namespace VelLox::Gui
