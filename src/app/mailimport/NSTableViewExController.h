#pragma once

#include "guilib/widgets/NSTableViewExData.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

class QWidget;

namespace VelLox::Gui {
class NSTableCellViewEx;
}

namespace VelLox::App {

class NSTableViewExModel;

// A one-column list of headings and detail lines. It keeps one row highlighted and turns each gesture into
// a call to its owner: the change call-back when the highlight moves, the nudge call-back with "TOGGLE:"
// and a heading (expand or collapse) or with a row number (its add or remove control). It never changes
// the entries; the owner builds new ones, hands them over with setData and calls reloadData. Main thread.
class NSTableViewExController : public QObject
{
    Q_OBJECT

public:
    using Data = std::vector<std::shared_ptr<Gui::NSTableViewExData>>;
    using ChangeCall = std::function<void()>;
    using NudgeCall = std::function<void(const QString&)>;

    // The table is a child of `parent`.
    explicit NSTableViewExController(QWidget* parent = nullptr);
    ~NSTableViewExController() override;

    // The call-backs run only while `target` lives; a new call replaces the earlier target.
    void setOnChangeSetOnNudgeForTarget(ChangeCall onChange, NudgeCall onNudge, QObject* target);

    // No redraw by itself.
    void setData(Data data);
    const Data& data() const;
    // Drops the highlight, rebuilds every row, and hides the table while there are no entries.
    void reloadData();

    int selectedRow() const;
    void selectRow(int row);
    // Selects and highlights the row without telling the target (a selection kept over a reload).
    void restoreSelectedRow(int row);
    int hilitRow() const;
    void setEnabled(bool enabled);
    void setUsesAlternatingRowBackgroundColors(bool uses);
    void setEditEnabled(bool enabled) { m_editEnabled = enabled; }
    bool editEnabled() const { return m_editEnabled; }
    void setCanAdd(bool can) { m_canAdd = can; }
    bool canAdd() const { return m_canAdd; }
    void setCanRemove(bool can) { m_canRemove = can; }
    bool canRemove() const { return m_canRemove; }
    void setCanRestore(bool can) { m_canRestore = can; }
    bool canRestore() const { return m_canRestore; }

    QTableView* tableView() const { return m_tableView; }
    NSTableViewExModel* model() const { return m_model; }
    // The cell showing the row, null beyond the entries.
    Gui::NSTableCellViewEx* cellAt(int row) const;

    // The actions of a cell's disclosure control and of its add, add-text and remove controls.
    void onDisclose(QObject* sender);
    void onNudge(QObject* sender);
    // Left and right arrows on an expandable highlighted heading; every key is consumed.
    void keyDown(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSelectRow();
    void highlightSelectedRow();
    // Makes the row's cell from its entry.
    void makeView(int row);
    void sendChange();
    void sendNudge(const QString& text);

    QPointer<QTableView> m_tableView;
    NSTableViewExModel* m_model = nullptr;
    QPointer<QObject> m_onChangeTarget;
    ChangeCall m_onChange;
    NudgeCall m_onNudge;
    bool m_editEnabled = false;
    bool m_canAdd = false;
    bool m_canRemove = false;
    bool m_canRestore = false;
    // Set while selectRow changes the selection, which then runs the handling once itself.
    bool m_selecting = false;
};

} // namespace VelLox::App
