#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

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

// The one item of an embedded preview view.
class PreviewItem
{
public:
    virtual ~PreviewItem() = default;

    // As PreviewDataSource::previewItemUrl: empty while the item is not ready.
    virtual QUrl previewItemUrl() = 0;
    virtual QString previewItemTitle() = 0;
};

// A compact preview inside another view (the detail pane's right half): the content of one item, without
// a title or buttons. Owned by its parent widget. Main thread.
class PreviewView : public QWidget
{
public:
    using QWidget::QWidget;

    // Not owned; null empties the view. The item must stay alive while it is set.
    virtual void setPreviewItem(PreviewItem* item) = 0;
    virtual PreviewItem* previewItem() const = 0;
    // Asks the item for its URL again (a download has finished).
    virtual void refreshPreviewItem() = 0;
    // What shows: "image", "pdf", "text", "files" (a package's listing), "icon", "waiting" or "empty".
    virtual QString shownKind() const = 0;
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

    // A new embedded preview view, owned by `parent`.
    virtual PreviewView* createPreviewView(QWidget* parent) = 0;
};

} // namespace VelLox::Platform
