#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

namespace VelLox::Platform {

struct FileDialogRequest
{
    // OpenFilesAndFolders: any number of files and folders chosen together.
    enum class Kind { OpenFile, OpenFiles, OpenFolder, OpenFilesAndFolders, Save };

    Kind kind = Kind::OpenFile;
    QString title;
    QString directory;       // where the panel starts
    QString fileName;        // proposed name (Save)
    QStringList nameFilters; // "Documents (*.pdf *.docx)"; empty: every file
    QString acceptLabel;     // empty: the platform's own
    QString objectName;
};

// Open and save panels. Main thread. The chosen paths are absolute; empty when the user cancelled.
class FileDialogs
{
public:
    using Completion = std::function<void(const QStringList& paths)>;

    virtual ~FileDialogs() = default;

    // Application-modal: returns when the panel is closed.
    virtual QStringList run(QWidget* parent, const FileDialogRequest& request) = 0;
    // Window-modal on `parent`'s window; `completion` runs on the main thread when the panel is closed.
    virtual void runSheet(QWidget* parent, const FileDialogRequest& request, Completion completion) = 0;
};

} // namespace VelLox::Platform
