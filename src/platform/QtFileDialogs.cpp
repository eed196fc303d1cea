#include "platform/QtFileDialogs.h"

#include "platform/ModalGate.h"

#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <memory>

namespace VelLox::Platform {

namespace {

// Qt's own panel takes either files or folders: this one accepts whatever is selected in its list, files
// and folders alike, and only navigates when nothing is.
class FilesAndFoldersDialog : public QFileDialog
{
public:
    FilesAndFoldersDialog(QWidget* parent, const QString& title, const QString& directory)
        : QFileDialog(parent, title, directory)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
    }

    const QStringList& chosen() const { return m_chosen; }

    void accept() override
    {
        m_chosen.clear();
        // A folder's path typed into the name field, then Return, opens that folder as the panel does for a
        // folder's name: choosing a folder is picking it in the list.
        if (const QString folder = typedFolder(); !folder.isEmpty()) {
            setDirectory(folder);
            if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                field->clear();
            return;
        }
        // The panel's list and detail views share one selection: each selection is read once.
        QList<const QItemSelectionModel*> read;
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            auto* model = qobject_cast<QFileSystemModel*>(view->model());
            const QItemSelectionModel* selection = view->selectionModel();
            if (!model || !view->isVisible() || !selection || read.contains(selection))
                continue;
            read << selection;
            for (const QModelIndex& index : selection->selectedRows())
                if (const QString path = model->filePath(index); !m_chosen.contains(path))
                    m_chosen << path;
        }
        if (m_chosen.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        // The list follows a path typed into the name field only while the field has the focus, so a
        // folder passed on the way to a file inside it can stay selected. A person cannot pick a folder
        // and something inside it from one list: such a folder was not chosen.
        const QStringList all = m_chosen;
        m_chosen.removeIf([&all](const QString& path) {
            const QString inside = path.endsWith(u'/') ? path : path + u'/';
            return std::any_of(all.cbegin(), all.cend(),
                               [&inside](const QString& other) { return other.startsWith(inside); });
        });
        QDialog::accept();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        // Qt's detail list opens with fixed widths that cut a date to "25 Dec...:56:50": the size, kind
        // and date columns are as wide as what they show, and the name takes the rest.
        if (auto* list = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = list->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }

private:
    // The folder the user typed into the name field (the panel's own text, set as the list's selection
    // changes, is not typed), or nothing.
    QString typedFolder() const
    {
        const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field || !field->isModified() || field->text().isEmpty() || field->text().startsWith(u'"'))
            return {};
        const QFileInfo typed(directory(), field->text());
        return typed.isDir() ? typed.absoluteFilePath() : QString();
    }

    QStringList m_chosen;
};

QStringList chosenPaths(const QFileDialog& dialog)
{
    if (const auto* both = dynamic_cast<const FilesAndFoldersDialog*>(&dialog); both && !both->chosen().isEmpty())
        return both->chosen();
    return dialog.selectedFiles();
}

std::unique_ptr<QFileDialog> build(QWidget* parent, const FileDialogRequest& request)
{
    using Kind = FileDialogRequest::Kind;
    std::unique_ptr<QFileDialog> dialog;
    if (request.kind == Kind::OpenFilesAndFolders)
        dialog = std::make_unique<FilesAndFoldersDialog>(parent, request.title, request.directory);
    else
        dialog = std::make_unique<QFileDialog>(parent, request.title, request.directory);
    dialog->setObjectName(request.objectName);
    switch (request.kind) {
    case Kind::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::OpenFilesAndFolders:
        break;
    case Kind::OpenFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case Kind::Save:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.fileName.isEmpty())
        dialog->selectFile(request.fileName);
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    return dialog;
}

} // namespace

QtFileDialogs::QtFileDialogs(ModalGate& modalGate) : m_modalGate(modalGate) {}

QStringList QtFileDialogs::run(QWidget* parent, const FileDialogRequest& request)
{
    const auto dialog = build(parent, request);
    if (m_modalGate.runModal(*dialog) != QDialog::Accepted)
        return {};
    return chosenPaths(*dialog);
}

void QtFileDialogs::runSheet(QWidget* parent, const FileDialogRequest& request, Completion completion)
{
    if (!parent) {
        completion(run(parent, request));
        return;
    }
    QFileDialog* dialog = build(parent, request).release();
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         dialog->deleteLater();
                         completion(result == QDialog::Accepted ? chosenPaths(*dialog) : QStringList());
                     });
    dialog->open();
}

} // namespace VelLox::Platform
