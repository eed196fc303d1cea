/*
 * Runs the line edit in which a folder node is renamed inside the tree. createEditor asks the
 * controller whether the node may be named and remembers its index. eventFilter then turns Return,
 * Enter, Tab, Escape and loss of focus into commit, which lets the controller judge and store the
 * name and closes the editor once it is accepted.
 */
#include "app/mailimport/FolderNameDelegate.h"

#include "app/mailimport/FolderOutlineController.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace VelLox::App {

FolderNameDelegate::FolderNameDelegate(FolderOutlineController& controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller)
{
}

QWidget* FolderNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    if (!m_controller.textShouldBeginEditing(index))
        return nullptr;
    // A persistent index follows its node when a branch that fills in meanwhile moves the rows.
    m_editing = index;
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("folderNameEditor"));
    editor->setFrame(false);
    return editor;
}

void FolderNameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // The view can call this again when the node's data changes; text already typed, or cleared by
    // hand, is left alone.
    if (line && line->text().isEmpty() && !line->isModified())
        line->setText(index.data(Qt::EditRole).toString());
}

void FolderNameDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

bool FolderNameDelegate::commit(QWidget* editor, const QString& name)
{
    if (!m_editing.isValid())
        return true;
    if (!m_controller.textShouldEndEditing(m_editing, name))
        return false;
    // Cleared before the signal: closing the editor can bring a FocusOut that calls commit again,
    // and that call must find nothing to do.
    m_editing = QPersistentModelIndex();
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

bool FolderNameDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (!editor)
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            commit(editor, editor->text());
            return true;
        }
        // Escape gives up the typed text: the node keeps the name it had.
        if (key == Qt::Key_Escape) {
            commit(editor, m_editing.data(Qt::EditRole).toString());
            return true;
        }
        // Other keys go on to the line edit itself.
        return false;
    }
    case QEvent::FocusOut:
        // A refused name keeps the editor: the node must not stay with a name it cannot have.
        commit(editor, editor->text());
        return true;
    default:
        return QStyledItemDelegate::eventFilter(watched, event);
    }
}

} // namespace VelLox::App
