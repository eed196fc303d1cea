#pragma once

#include "platform/Preview.h"

#include <QtCore/QStringList>

namespace VelLox::Test {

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
