// The file manager's places: GTK's bookmarks file and KDE's XBEL places file.
#include "guilib/bridge/OCUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace VelLox::Gui {

namespace {

// The folder is made first because QSaveFile does not create it. The result of write() needs no
// check: commit() returns false after a failed write and leaves the old file as it was.
bool writeWhole(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// A missing or unreadable file gives the same empty result as an empty one.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "file:///home/a/VelLox/b name" lines; the name is optional.
bool addGtkBookmark(const QString& path, const QByteArray& url, const QString& name)
{
    QByteArray content = readWhole(path);
    for (const QByteArray& line : content.split('\n'))
        if (line == url || line.startsWith(url + ' '))
            return true;
    // Without this a last line lacking its line feed would run together with the new entry.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += url + ' ' + name.toUtf8() + '\n';
    return writeWhole(path, content);
}

// Quotes are escaped along with "<", ">" and "&", so the result fits inside a double-quoted
// attribute too.
QByteArray xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

bool addKdePlace(const QString& path, const QByteArray& url, const QString& name)
{
    QByteArray content = readWhole(path);
    // Searches for the escaped form, as that is how the entry below is written: a "&" in the URL
    // stands as "&amp;" in the file. The closing quote keeps a longer URL from matching.
    if (content.contains("href=\"" + xmlEscaped(QString::fromUtf8(url)) + "\""))
        return true;
    // The new bookmark goes just before the closing tag, so content without that tag is left
    // unwritten and reported as false.
    const int end = static_cast<int>(content.lastIndexOf("</xbel>"));
    if (end < 0)
        return false;
    const QByteArray bookmark = " <bookmark href=\"" + xmlEscaped(QString::fromUtf8(url)) + "\">\n  <title>" +
                                xmlEscaped(name) + "</title>\n </bookmark>\n";
    content.insert(end, bookmark);
    return writeWhole(path, content);
}

} // namespace

bool OCUtils::addToPlaces(const QString& folder, const QString& name)
{
    // absolutePath() resolves ".", ".." and doubled slashes, so different spellings of one folder
    // give the same URL and the duplicate tests can find it.
    const QByteArray url = QUrl::fromLocalFile(QDir(folder).absolutePath()).toEncoded();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    bool written = addGtkBookmark(QDir(config).filePath(QStringLiteral("gtk-3.0/bookmarks")), url, name);
    const QString kde = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                            .filePath(QStringLiteral("user-places.xbel"));
    // The KDE file is only extended, never created. addKdePlace stands before written in the "&&"
    // so that it still runs when the GTK file could not be written.
    if (QFileInfo::exists(kde))
        written = addKdePlace(kde, url, name) && written;
    return written;
}

} // namespace VelLox::Gui
