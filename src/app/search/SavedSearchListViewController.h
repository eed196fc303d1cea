#pragma once

#include "platform/Services.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace VelLox::DavClient {
class SavedSearch;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class SavedSearchListItemView;

using SavedSearchPtr = std::shared_ptr<DavClient::SavedSearch>;

// Views by name, ignoring letter case; a name that is the start of the other comes first.
bool compareSavedSearch(const SavedSearchPtr& first, const SavedSearchPtr& second);

// What the views list needs of the main window.
class SavedSearchListHost
{
public:
    virtual ~SavedSearchListHost() = default;
    virtual Gui::GuiDavClient* selectedServer() const = 0;
    // The selected server's views, local and global mixed, in the list's stored order.
    virtual std::vector<SavedSearchPtr> savedSearches() const;
    // Opens the view in a tab and runs it.
    virtual void onSearch(const SavedSearchPtr& search) = 0;
};

// The list's protocol for its rows.
class SavedSearchListItemDelegate
{
public:
    virtual ~SavedSearchListItemDelegate() = default;
    virtual void deleteSavedSearchItem(SavedSearchListItemView* item) = 0;
    virtual void renameSavedSearchItem(SavedSearchListItemView* item) = 0;
};

// Rows of the views list: "No views have been saved" alone, or "My Views" with the local views and, when
// there are any, "Shared Views" with the global views.
class SavedSearchListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Kind { Empty, Header, Item };
    static constexpr int KindRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setSearches(std::vector<SavedSearchPtr> local, std::vector<SavedSearchPtr> global);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Kind kind(int row) const;
    bool isGroupRow(int row) const { return kind(row) == Header; }
    // The view of an item row; null for the other rows.
    SavedSearchPtr searchAt(int row) const;
    bool isGlobalRow(int row) const;
    const std::vector<SavedSearchPtr>& localSearches() const { return m_local; }
    const std::vector<SavedSearchPtr>& globalSearches() const { return m_global; }
    // The size a row is drawn at (Qt::SizeHintRole).
    void setRowSize(int row, const QSize& size);

private:
    std::vector<SavedSearchPtr> m_local;
    std::vector<SavedSearchPtr> m_global;
    QHash<int, QSize> m_sizes;
};

// A header row: its text in grey.
class SavedSearchListHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit SavedSearchListHeaderView(QWidget* parent = nullptr);
    void setStringValue(const QString& text);
    QString stringValue() const;
    QSize preferredSize() const;

private:
    QLabel* m_nameLabel;
};

// A view row: its name, and under the mouse, for views the user may change, rename and delete buttons. The
// name is edited in place; Return or leaving the field ends the rename.
class SavedSearchListItemView : public QWidget
{
    Q_OBJECT

public:
    explicit SavedSearchListItemView(QWidget* parent = nullptr);

    void setSavedSearch(const SavedSearchPtr& search);
    const SavedSearchPtr& savedSearch() const { return m_savedSearch; }
    void setDelegate(SavedSearchListItemDelegate* delegate) { m_delegate = delegate; }
    void setCanEdit(bool canEdit);
    bool canEdit() const { return m_canEdit; }
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QSize preferredSize() const;
    void updateButtons();

    void onRename();
    void controlTextDidEndEditing();
    void notifyDelegateOfRename();
    // A rename the server refused: the view as it was before.
    void restoreBeforeRename();
    void onRemove();

    QLineEdit* nameLabel() const { return m_nameLabel; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SavedSearchPtr m_savedSearch;
    SavedSearchListItemDelegate* m_delegate = nullptr;
    bool m_canEdit = false;
    bool m_highlighted = false;
    bool m_editing = false;
    QLineEdit* m_nameLabel;
    QToolButton* m_menuButton;
    QToolButton* m_deleteButton;
    int m_buttonSize;
    SavedSearchPtr m_before;
};

// The views list: a transient pop-up under the views toolbar item listing the selected server's views; a
// click opens one, rename and delete change it on the server. Main thread.
class SavedSearchListViewController : public QObject, public SavedSearchListItemDelegate
{
    Q_OBJECT

public:
    static constexpr int MinWidth = 120;
    static constexpr int MaxWidth = 300;
    static constexpr int MaxHeight = 512;
    static constexpr int EmptyRowHeight = 40;

    SavedSearchListViewController(const Platform::Services& services, SavedSearchListHost* host,
                                  QObject* parent = nullptr);
    ~SavedSearchListViewController() override;

    // The pop-up frame, made on the first call.
    QFrame* view();
    void showNearView(QWidget* anchor);
    void hide();
    bool isVisible() const;
    void updateViews();
    void populateSearchLists();
    int heightOfRow(int row) const;
    void onRowClicked(int row);

    void deleteSavedSearchItem(SavedSearchListItemView* item) override;
    void renameSavedSearchItem(SavedSearchListItemView* item) override;

    SavedSearchListModel* model() const { return m_model; }
    QListView* tableView() const { return m_tableView; }
    // The row widget of a row (header, view or the empty text).
    QWidget* rowView(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changeList(SavedSearchListItemView* item, bool remove);

    Platform::Services m_services;
    SavedSearchListHost* m_host;
    QPointer<QFrame> m_popover;
    QListView* m_tableView = nullptr;
    SavedSearchListModel* m_model = nullptr;
    bool m_isClosing = false;
};

} // namespace VelLox::App
