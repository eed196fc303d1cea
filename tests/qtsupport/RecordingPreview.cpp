/*
 * Keeps the panel's state in plain members: show() and hide() flip the visible flag, reloadData()
 * fits the index to the source's item count, and each adds its name to `calls`. Setting a source
 * reloads at once, so a "reloadData" entry follows from that too.
 */
#include "qtsupport/RecordingPreview.h"

#include <algorithm>

namespace VelLox::Test {

void RecordingPreview::setDataSource(Platform::PreviewDataSource* source)
{
    m_source = source;
    reloadData();
}

void RecordingPreview::reloadData()
{
    calls << QStringLiteral("reloadData");
    const int count = m_source ? m_source->numberOfPreviewItems() : 0;
    // With three items, index 5 becomes 2 and -1 becomes 0. Without items the clamp is skipped, as
    // its upper bound would lie below its lower one.
    m_index = count > 0 ? std::clamp(m_index, 0, count - 1) : -1;
}

void RecordingPreview::show()
{
    calls << QStringLiteral("show");
    m_visible = true;
}

void RecordingPreview::hide()
{
    calls << QStringLiteral("hide");
    m_visible = false;
    // Called after the flag is cleared, so the handler sees isVisible() false; a hide() while
    // already hidden calls it again.
    if (m_hidden)
        m_hidden();
}

Platform::PreviewView* RecordingPreview::createPreviewView(QWidget* parent)
{
    return new RecordingPreviewView(parent);
}

QString RecordingPreviewView::shownKind() const
{
    if (!m_item)
        return QStringLiteral("empty");
    return m_item->previewItemUrl().isEmpty() ? QStringLiteral("waiting") : QStringLiteral("file");
}

QList<QUrl> RecordingPreview::urls() const
{
    QList<QUrl> urls;
    const int count = m_source ? m_source->numberOfPreviewItems() : 0;
    for (int index = 0; index < count; ++index)
        urls << m_source->previewItemUrl(index);
    return urls;
}

} // namespace VelLox::Test
