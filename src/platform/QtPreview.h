#pragma once

#include "platform/Preview.h"

#include <memory>

class QWidget;

namespace VelLox::Platform {

// The preview panel as a Qt window: a title line, the item (image, PDF page view, text, or the file's
// icon with its name and size; a waiting line while the item is not ready) and buttons to step through the
// items.
class QtPreview : public Preview
{
public:
    QtPreview();
    ~QtPreview() override;

    void setDataSource(PreviewDataSource* source) override;
    PreviewDataSource* dataSource() const override;
    int currentIndex() const override;
    void setCurrentIndex(int index) override;
    void reloadData() override;
    void refreshCurrentItem() override;
    bool isVisible() const override;
    void show() override;
    void hide() override;
    void setHiddenHandler(std::function<void()> handler) override;
    PreviewView* createPreviewView(QWidget* parent) override;

    // The window, for tests that look at it.
    QWidget* window() const;
    // Which page shows: "image", "pdf", "text", "files" (a package's listing), "icon", "waiting" or "empty".
    QString shownKind() const;

private:
    class Window;
    std::unique_ptr<Window> m_window;
};

} // namespace VelLox::Platform
