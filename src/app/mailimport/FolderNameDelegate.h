#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

namespace VelLox::App {

class FolderOutlineController;

// The in-place editor of the folder chooser. A name is checked when the user commits it (Return, Tab,
// leaving the field); a refused name keeps the editor open, which a delegate's setModelData could not do.
class FolderNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    FolderNameDelegate(FolderOutlineController& controller, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The controller has stored the accepted name already.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks the controller; closes the editor when the name is accepted.
    bool commit(QWidget* editor, const QString& name);

    FolderOutlineController& m_controller;
    mutable QPersistentModelIndex m_editing;
};

} // namespace VelLox::App
