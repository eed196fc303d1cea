#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace VelLox::App {

// One local file offered by an icon browser (the master chooser's masters, the import window's documents).
// It only names the file: the views ask it for their key, the thing to draw and the title.
class ImportBrowserObject
{
public:
    // What imageRepresentation holds; only a file path is ever used.
    enum class RepresentationType
    {
        Path,
    };

    ImportBrowserObject() = default;
    explicit ImportBrowserObject(const QString& path) : m_path(path) {}

    void setPath(const QString& path) { m_path = path; }
    const QString& path() const { return m_path; }

    // The full local path: unique within a browser, and what the icon is made from.
    const QString& imageUID() const { return m_path; }
    const QString& imageRepresentation() const { return m_path; }
    RepresentationType imageRepresentationType() const { return RepresentationType::Path; }
    // The path's last component ("" for an empty path; a trailing "/" is ignored).
    QString imageTitle() const;

private:
    QString m_path;
};

using ImportBrowserObjectPtr = std::shared_ptr<ImportBrowserObject>;
using ImportBrowserObjectList = QList<ImportBrowserObjectPtr>;

} // namespace VelLox::App
