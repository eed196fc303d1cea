/*
 * Edits the user's merge values in a two-column table on top of the shared MyValuesStore. The
 * table is a view that reloadTable() rebuilds from the store; a finished cell edit goes through
 * onItemChanged() into the store and then queues a rebuild. Adding goes through the tag picker and
 * removing through the selected rows. The enabled state of Apply doubles as the mark of pending
 * edits, which warningOnDisconnect() reads. Apply uploads the store's values and Revert discards
 * the edits; setupMyValues() must run before the page is used.
 */
#include "app/prefs/PersonalValuesPage.h"

#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/prefs/MyValuesStore.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/prefs/PreferencesClient.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

using Gui::MyValuesStore;
using Gui::PreferenceController;

namespace {

// Keys this short are refused: a merge tag's display name is never that short.
constexpr int kShortestKey = 3;
// Pixels for one text line and an assumed number of characters in it; rowHeightForValue()
// estimates with these instead of measuring the font.
constexpr int kLineHeight = 17;
constexpr int kCharactersPerLine = 50;

// Null both without a client controller and without a selected connection, so callers have one
// case to test.
Gui::GuiDavClient* selectedConnection()
{
    auto* client = PreferenceController::clientController();
    return client ? client->selectedConnection() : nullptr;
}

bool connected()
{
    auto* connection = selectedConnection();
    return connection && connection->isConnected();
}

// Tells of every keystroke in a cell editor.
class TypingDelegate : public QStyledItemDelegate
{
public:
    TypingDelegate(std::function<void()> typed, QObject* parent)
        : QStyledItemDelegate(parent), m_typed(std::move(typed))
    {
    }
    // Hooks into the line editor the base class makes for text cells; editors of another kind are
    // returned unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // textEdited is sent for user input and not for setText(), so merely opening the editor
        // does not count as an edit. The lambda holds its own copy of the callback and ends with
        // the editor.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            QObject::connect(line, &QLineEdit::textEdited, line, [typed = m_typed] { typed(); });
        return editor;
    }

private:
    std::function<void()> m_typed;
};

} // namespace

PersonalValuesPage::PersonalValuesPage(const Platform::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("personalValuesPage"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        tr("Your personal values are filled into documents made from master documents. Changes are kept "
           "on the server when you press Apply."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("myValuesTable"));
    m_table->setHorizontalHeaderLabels({tr("Merge Tag"), tr("Value")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->resizeSection(0, 180);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(true);
    layout->addWidget(m_table, 1);

    auto* row = new QHBoxLayout;
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addMyValue"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(tr("Add a personal value"));
    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("removeMyValue"));
    m_removeButton->setText(QStringLiteral("\u2212"));
    m_removeButton->setToolTip(tr("Remove the selected values"));
    m_revertButton = new QPushButton(tr("Revert"), this);
    m_revertButton->setObjectName(QStringLiteral("myValuesRevert"));
    m_applyButton = new QPushButton(tr("Apply"), this);
    m_applyButton->setObjectName(QStringLiteral("myValuesApply"));
    row->addWidget(m_addButton);
    row->addWidget(m_removeButton);
    row->addStretch(1);
    row->addWidget(m_revertButton);
    row->addWidget(m_applyButton);
    layout->addLayout(row);

    connect(m_addButton, &QToolButton::clicked, this, [this] { onClickAddOrRemoveMyValues(0); });
    connect(m_removeButton, &QToolButton::clicked, this, [this] { onClickAddOrRemoveMyValues(1); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { onMyValuesApply(); });
    connect(m_revertButton, &QPushButton::clicked, this, [this] { onMyValuesRevert(); });
    // Also fires while reloadTable() fills the cells; m_reloading makes onItemChanged() ignore
    // those.
    connect(m_table, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onItemChanged(item); });
    // Typing in a cell already counts as an edit.
    m_table->setItemDelegate(new TypingDelegate([this] { setEdited(true); }, m_table));
    setEdited(false);
    // The store is shared and may call this after the page is gone, hence the QPointer. Restored
    // edits are shown and counted as pending again.
    MyValuesStore::instance().setEditsRestored([self = QPointer<PersonalValuesPage>(this)] {
        if (!self)
            return;
        self->reloadTable();
        self->setEdited(true);
    });
}

int PersonalValuesPage::rowHeightForValue(const QString& value, int maxLines)
{
    // Takes the larger of the line breaks and the wrapped length. A value of 120 characters
    // without a break needs 120 / 50 + 1 = 3 lines, so 17 * 3 + 1 = 52 pixels; with maxLines 2 it
    // gets 35. A maxLines below 1 counts as 1.
    const int lines = std::max<int>(value.split(QLatin1Char('\n')).size(),
                                    static_cast<int>(value.size()) / kCharactersPerLine + 1);
    return kLineHeight * std::min(lines, std::max(1, maxLines)) + 1;
}

void PersonalValuesPage::setupMyValues()
{
    const bool isConnected = connected();
    m_table->setEnabled(isConnected);
    m_addButton->setEnabled(isConnected);
    m_removeButton->setEnabled(isConnected);
    if (!MyValuesStore::instance().isLoaded())
        setEdited(false);
    // The result is not used: the call is made so that the values are loaded before hasEdits() is
    // asked on the next line.
    PreferenceController::getMyValues();
    setEdited(MyValuesStore::instance().hasEdits());
    reloadTable();
}

QString PersonalValuesPage::warningOnDisconnect() const
{
    // An enabled Apply button means that edits are pending, so no separate flag is kept.
    return m_applyButton->isEnabled() ? tr("The following preference changes are pending:\n * MyValues")
                                      : QString();
}

void PersonalValuesPage::reloadTable()
{
    // Suppresses onItemChanged() until the table is filled; otherwise each setItem() would look
    // like a user edit and queue another rebuild.
    m_reloading = true;
    const auto values = PreferenceController::getMyValues();
    const int maxLines = PreferenceController::maxLinesShownInDetails();
    // Going to zero rows first deletes the old items, so nothing of the earlier content remains in
    // a reused row.
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(values.size()));
    int row = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++row) {
        auto* key = new QTableWidgetItem(it.key());
        // The stored name is kept beside the visible text. After the user renames the cell, this
        // is how onItemChanged() still finds the entry to rename.
        key->setData(Qt::UserRole, it.key());
        auto* value = new QTableWidgetItem(it.value());
        m_table->setItem(row, 0, key);
        m_table->setItem(row, 1, value);
        m_table->setRowHeight(row, rowHeightForValue(it.value(), maxLines));
    }
    m_reloading = false;
}

void PersonalValuesPage::setEdited(bool edited)
{
    m_applyButton->setEnabled(edited);
    m_revertButton->setEnabled(edited);
}

void PersonalValuesPage::onItemChanged(QTableWidgetItem* item)
{
    if (m_reloading || !item)
        return;
    auto& store = MyValuesStore::instance();
    // Column 0 holds the original key for the whole row, so an edit in either column finds its
    // entry here.
    const QString oldKey = m_table->item(item->row(), 0)
                               ? m_table->item(item->row(), 0)->data(Qt::UserRole).toString()
                               : QString();
    const QString text = item->text();
    if (item->column() == 0) {
        if (text == oldKey)
            return;
        if (text.size() < kShortestKey) {
            // The store was not touched, so the queued rebuild puts the old name back in the cell.
            // It is queued because the table is still inside its itemChanged signal.
            popupMessage(tr("key too short!"));
            QMetaObject::invokeMethod(
                this, [this] { reloadTable(); }, Qt::QueuedConnection);
            return;
        }
        // Renaming onto another value's name would lose that value: refused the same way.
        if (!store.renameKey(oldKey, text)) {
            popupMessage(tr("There is already a value named \"%1\".").arg(text));
            QMetaObject::invokeMethod(
                this, [this] { reloadTable(); }, Qt::QueuedConnection);
            return;
        }
    } else {
        // Leaving a cell with its text unchanged must not go into the store as an edit.
        if (PreferenceController::getMyValues().value(oldKey) == text)
            return;
        store.setValue(oldKey, text);
    }
    setEdited(true);
    // The table must not be rebuilt while it is still handing out this item.
    QMetaObject::invokeMethod(
        this, [this] { reloadTable(); }, Qt::QueuedConnection);
}

void PersonalValuesPage::onClickAddOrRemoveMyValues(int segment)
{
    auto& store = MyValuesStore::instance();
    if (segment != 0) {
        const auto values = PreferenceController::getMyValues();
        QStringList keys;
        // Row n is the n-th key of the map because reloadTable() fills the rows in map order. The
        // bound check skips rows beyond the present values.
        for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
            if (index.row() < values.size())
                keys << *std::next(values.keyBegin(), index.row());
        if (keys.isEmpty()) {
            popupMessage(tr("You must select a row first"));
            return;
        }
        store.removeKeys(keys);
        reloadTable();
        setEdited(true);
        return;
    }

    // The values belong to the loaded connection, whichever server is selected now.
    Gui::GuiDavClient* connection =
        store.loadedConnection() ? store.loadedConnection() : selectedConnection();
    QList<Gui::OCPropertyDefPtr> candidates;
    // Without a connection the tag list is empty, and the user gets the same message as on a
    // server without merge tags.
    const Gui::PropertyDefArray tags = connection ? connection->allMetaTags() : Gui::PropertyDefArray();
    for (const auto& tag : tags.items())
        if (tag && tag->tagName().startsWith(QLatin1String("MERGE:/")))
            candidates << tag;
    if (candidates.isEmpty()) {
        popupMessage(tr("There are no tags available for MERGE"));
        return;
    }
    // The picker gets the tags in the order of their internal names.
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a->tagName() < b->tagName(); });
    auto* picker = Gui::TemplateMaintenancePopupController::create(m_services);
    picker->setObjectName(QStringLiteral("addMyValuePicker"));
    picker->setStringValue(QString());
    picker->setConnection(connection);
    picker->setTitle(tr("Add Personal Value..."));
    picker->showSetablePropertiesViewForTags(candidates, true);
    QPointer<PersonalValuesPage> self(this);
    // The sheet ends later, when the page may already be gone, so the callback goes through a
    // QPointer and holds its own copy of the candidates. Only response 1 adds a value.
    picker->beginSheetModalForWindow(window(), [self, picker, candidates](int response) {
        if (self && response == 1) {
            const QString chosen = picker->stringValue();
            const auto found = std::find_if(candidates.begin(), candidates.end(),
                                            [&chosen](const auto& tag) { return tag->tagName() == chosen; });
            if (found != candidates.end()) {
                // The picker returns the tag name, but the entry is stored under the display name,
                // which is what the table shows as key.
                MyValuesStore::instance().setValue((*found)->displayName(), picker->stringValue2());
                self->reloadTable();
                self->setEdited(true);
            }
        }
        // Runs inside the picker's own callback, so deletion waits for the event loop.
        picker->deleteLater();
        if (self)
            Q_EMIT self->pickerEnded();
    });
}

void PersonalValuesPage::onMyValuesApply()
{
    // Shows the store's values again before the upload; they, and not the cells, are what apply()
    // works on.
    reloadTable();
    QString error;
    // The upload shows its progress over the main window; the preferences come back to the front after it.
    const QPointer<QWidget> preferences = window();
    const auto backInFront = [preferences] {
        if (preferences && preferences->isVisible()) {
            preferences->raise();
            preferences->activateWindow();
        }
    };
    // apply() also receives backInFront, which does nothing if the preferences window has been
    // destroyed or hidden meanwhile.
    if (!MyValuesStore::instance().apply(&error, backInFront)) {
        // Nothing was uploaded; the edits stay for another try.
        popupMessage(tr("Your personal values could not be saved: %1").arg(error));
        setEdited(true);
        return;
    }
    setEdited(false);
    reloadTable();
}

void PersonalValuesPage::onMyValuesRevert()
{
    MyValuesStore::instance().revert();
    setEdited(false);
    // Reads the values anew and sets the buttons from hasEdits(), which overrides the plain reset
    // above.
    setupMyValues();
}

void PersonalValuesPage::popupMessage(const QString& message)
{
    Gui::ErrorAlert::runErrorAlertWithTitle(m_services, QStringLiteral("VelLox"), message, QString());
}

} // namespace VelLox::App
