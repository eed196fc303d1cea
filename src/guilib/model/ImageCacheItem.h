#pragma once

#include <QIcon>

namespace VelLox::Gui {

// One image of the status image cache; complete when made (images load synchronously).
class ImageCacheItem
{
public:
    explicit ImageCacheItem(QIcon image = {}) : m_img(std::move(image)) {}

    const QIcon& image() const { return m_img; }
    void updateImage(const QIcon& image) { m_img = image; }
    bool inProgress() const { return false; }

private:
    QIcon m_img;
};

} // namespace VelLox::Gui
