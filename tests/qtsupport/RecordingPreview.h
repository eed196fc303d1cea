#pragma once

#include "platform/Preview.h"

#include <QtCore/QStringList>

namespace VelLox::Test {

// The embedded view without content: keeps the item, counts refreshes, and tells what the real view would
// show from the item's URL alone ("empty", "waiting", else "file").
class RecordingPreviewView : public Platform::PreviewView
{
public:
    using PreviewView::PreviewView;

    void setPreviewItem(Platform::PreviewItem* item) override
    {
        m_item = item;
        ++itemsSet;
    }
    Platform::PreviewItem* previewItem() const override { return m_item; }
    void refreshPreviewItem() override { ++refreshes; }
    QString shownKind() const override;

    int itemsSet = 0;
    int refreshes = 0;

private:
    Platform::PreviewItem* m_item = nullptr;
};

// The preview panel without a window: keeps the source, the index and the visibility, and records each call
// by name ("reloadData", "refreshCurrentItem", "show", "hide").
class RecordingPreview : public Platform::Preview
{
public:
    void setDataSource(Platform::PreviewDataSource* source) override;
    Platform::PreviewDataSource* dataSource() const override { return m_source; }
    int currentIndex() const override { return m_index; }
    void setCurrentIndex(int index) override { m_index = index; }
    void reloadData() override;
    void refreshCurrentItem() override { calls << QStringLiteral("refreshCurrentItem"); }
    bool isVisible() const override { return m_visible; }
    void show() override;
    void hide() override;
    void setHiddenHandler(std::function<void()> handler) override { m_hidden = std::move(handler); }
    // A view that keeps its item and counts its refreshes; it shows nothing.
    Platform::PreviewView* createPreviewView(QWidget* parent) override;

    // The URL the source gives for each item now.
    QList<QUrl> urls() const;

    QStringList calls;

private:
    Platform::PreviewDataSource* m_source = nullptr;
    int m_index = -1;
    bool m_visible = false;
    std::function<void()> m_hidden;
};

} // namespace VelLox::Test
