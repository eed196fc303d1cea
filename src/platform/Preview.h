#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

namespace VelLox::Platform {

// What the preview window shows: items by index, asked again at each reload.
class PreviewDataSource
{
public:
    virtual ~PreviewDataSource() = default;

    virtual int numberOfPreviewItems() = 0;
    // A local file, or a "qrc:" picture; empty while the item is not ready (the window shows that it waits).
    virtual QUrl previewItemUrl(int index) = 0;
    virtual QString previewItemTitle(int index) = 0;
};

// The preview panel: one non-modal window for the process that shows one item of its data source at a
// time (images, PDF, text, else the file's icon) and lets the user step through the items. Main thread.
class Preview
{
public:
    virtual ~Preview() = default;

    // Not owned; null detaches. The source must stay alive while it is set.
    virtual void setDataSource(PreviewDataSource* source) = 0;
    virtual PreviewDataSource* dataSource() const = 0;
    // -1 when the source has no items.
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;
    // Asks the source for its count and the current item again (the index is kept in range).
    virtual void reloadData() = 0;
    // Asks for the current item's URL and title again.
    virtual void refreshCurrentItem() = 0;
    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Called when the window is hidden, by hide() or by the user closing it.
    virtual void setHiddenHandler(std::function<void()> handler) = 0;
};

} // namespace VelLox::Platform
