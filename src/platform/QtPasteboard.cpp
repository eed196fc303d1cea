#include "platform/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace VelLox::Platform {

namespace {

const QString kRtf = QStringLiteral("text/rtf");
// Word processors ask for RTF under either name.
const QString kApplicationRtf = QStringLiteral("application/rtf");
// What GNOME-family file managers read to paste files: "copy" (or "cut"), then one URL a line.
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

} // namespace

QMimeData* QtPasteboard::mimeData(const PasteboardItems& items)
{
    auto* data = new QMimeData;
    if (!items.text.isEmpty())
        data->setText(items.text);
    if (!items.html.isEmpty())
        data->setHtml(items.html);
    if (!items.rtf.isEmpty()) {
        data->setData(kRtf, items.rtf.toUtf8());
        data->setData(kApplicationRtf, items.rtf.toUtf8());
    }
    // Files go out under the URL list too, which every other program reads.
    if (!items.urls.isEmpty() || !items.files.isEmpty())
        data->setUrls(items.urls + items.files);
    if (!items.files.isEmpty()) {
        QStringList lines{QStringLiteral("copy")};
        for (const QUrl& url : items.files)
            lines << QString::fromUtf8(url.toEncoded());
        data->setData(kGnomeCopiedFiles, lines.join('\n').toUtf8());
    }
    if (!items.davObjects.isEmpty()) {
        QStringList lines;
        // Encoded, as the object's own URL is: the decoded form loses what a name's encoding keeps (a
        // trailing blank, "%2F" inside a name).
        for (const QUrl& url : items.davObjects)
            lines << QString::fromUtf8(url.toEncoded());
        data->setData(davObjectMimeType(), lines.join('\n').toUtf8());
    }
    return data;
}

QStringList QtPasteboard::davObjectLines(const QString& text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

PasteboardItems QtPasteboard::itemsFromMimeData(const QMimeData* data)
{
    PasteboardItems items;
    if (!data)
        return items;
    if (data->hasText())
        items.text = data->text();
    if (data->hasHtml())
        items.html = data->html();
    if (data->hasFormat(kRtf))
        items.rtf = QString::fromUtf8(data->data(kRtf));
    else if (data->hasFormat(kApplicationRtf))
        items.rtf = QString::fromUtf8(data->data(kApplicationRtf));
    if (data->hasFormat(kGnomeCopiedFiles)) {
        // The first line says copy or cut; a cut from another program is still only read here.
        const QStringList lines = QString::fromUtf8(data->data(kGnomeCopiedFiles)).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QUrl url = QUrl::fromEncoded(lines.at(i).trimmed().toUtf8());
            if (url.isLocalFile())
                items.files.append(url);
        }
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            if (!items.files.contains(url))
                items.urls.append(url);
    }
    const QString objects = QString::fromUtf8(data->data(davObjectMimeType()));
    for (const QString& line : davObjectLines(objects))
        items.davObjects.append(QUrl::fromEncoded(line.toUtf8()));
    return items;
}

void QtPasteboard::setItems(const PasteboardItems& items)
{
    m_set = mimeData(items);
    QGuiApplication::clipboard()->setMimeData(m_set);
}

bool QtPasteboard::ownsClipboard() const
{
    return m_set && QGuiApplication::clipboard()->mimeData() == m_set;
}

PasteboardItems QtPasteboard::items() const
{
    return itemsFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void QtPasteboard::clear()
{
    // Qt's clear would also take away what another program put on the clipboard.
    if (ownsClipboard())
        QGuiApplication::clipboard()->clear();
}

bool QtPasteboard::holdsOwnDavObjects() const
{
    return ownsClipboard() && m_set->hasFormat(davObjectMimeType());
}

} // namespace VelLox::Platform
