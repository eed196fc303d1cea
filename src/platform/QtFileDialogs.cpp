#include "platform/QtFileDialogs.h"

#include "platform/ModalGate.h"

#include <QtWidgets/QFileDialog>

#include <memory>

namespace VelLox::Platform {

namespace {

std::unique_ptr<QFileDialog> build(QWidget* parent, const FileDialogRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.directory);
    dialog->setObjectName(request.objectName);
    using Kind = FileDialogRequest::Kind;
    switch (request.kind) {
    case Kind::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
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
    return dialog->selectedFiles();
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
                         completion(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
                     });
    dialog->open();
}

} // namespace VelLox::Platform
