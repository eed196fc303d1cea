/*
 * Shows the selected server's saved views in a pop-up, local ones above shared ones, and lets the
 * user open, rename or delete them. The controller takes the views from its host, sorts them into
 * the row model and lays one widget over each model row. The row widgets report renames and
 * deletions through a delegate pointer to the controller, which changes the server's list and then
 * rebuilds the rows. Model and widgets share the same view objects, so a rename is written into
 * the object before the server is asked and is undone from a copy if the request throws.
 */
#include "app/search/SavedSearchListViewController.h"

#include "app/search/SavedViewErrors.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/widgets/WidgetImages.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Kept outside every namespace because Q_INIT_RESOURCE declares a function that has to be found at
// global scope.
static void initSearchResources()
{
    Q_INIT_RESOURCE(search);
}

namespace VelLox::App {

namespace {

// A null view reads as an empty name, so sorting and labels need no null check of their own.
QString nameOf(const SavedSearchPtr& search)
{
    return search ? Gui::OCUtils::stringToNSString(search->getName()) : QString();
}

// The rows are widgets of their own; the list draws only the line that parts "Shared Views" from the
// local views, along the top of that header.
class RowWidgetDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base paint is left out on purpose: it would draw the DisplayRole text behind the row
    // widgets, and the header widget does not fill its own background.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const SavedSearchListModel*>(index.model());
        // Row 0 is skipped because the first header has nothing above it to be parted from.
        if (!model || index.row() == 0 || !model->isGroupRow(index.row()))
            return;
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1),
                          option.palette.color(QPalette::Highlight));
    }
};

int lineHeight(const QWidget* widget)
{
    return int(std::ceil(widget->fontMetrics().height()));
}

} // namespace

// Compares character by character in upper case, then by length: for "Ab" and "abc" the first two
// characters match, and 2 < 3 puts "Ab" first. Names that differ only in case count as equal,
// which keeps this a valid ordering for the sort. Folding to upper case also places "_" after the
// letters A to Z.
bool compareSavedSearch(const SavedSearchPtr& first, const SavedSearchPtr& second)
{
    const QString a = nameOf(first);
    const QString b = nameOf(second);
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QChar x = a[i].toUpper();
        const QChar y = b[i].toUpper();
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Any missing link, be it server, client or list, gives an empty result. The pointers are copied
// out, so the caller's vector does not change when entries are later added to or removed from the
// list.
std::vector<SavedSearchPtr> SavedSearchListHost::savedSearches() const
{
    std::vector<SavedSearchPtr> searches;
    Gui::GuiDavClient* server = selectedServer();
    const auto client = server ? server->client() : nullptr;
    if (const auto list = client ? client->getSavedSearchList() : nullptr)
        searches.assign(list->begin(), list->end());
    return searches;
}

// ---- Row model -------------------------------------------------------------------------------------------

void SavedSearchListModel::setSearches(std::vector<SavedSearchPtr> local, std::vector<SavedSearchPtr> global)
{
    beginResetModel();
    // Sizes are kept by row number and mean nothing for the new rows, so they go within the same
    // reset. The reset also makes the list view let go of its old row widgets.
    m_sizes.clear();
    m_local = std::move(local);
    m_global = std::move(global);
    endResetModel();
}

// Two local and three global views give 2 + 3 + 2 = 7 rows, both headers included. Two local views
// alone give 3. Three global views alone give 5, since the first header stays even with no local
// views under it. With no views at all there is one row for the message.
int SavedSearchListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int locals = int(m_local.size());
    const int globals = int(m_global.size());
    if (locals == 0 && globals == 0)
        return 1;
    return globals == 0 ? locals + 1 : locals + globals + 2;
}

// With two local views the headers are rows 0 and 3. The row is not checked against rowCount():
// without global views row 3 would still be called a header although only rows 0 to 2 exist, so
// callers have to stay in range.
SavedSearchListModel::Kind SavedSearchListModel::kind(int row) const
{
    if (m_local.empty() && m_global.empty())
        return Empty;
    return row == 0 || row == int(m_local.size()) + 1 ? Header : Item;
}

// With two local and three global views, rows 1 and 2 map to local 0 and 1, and row 4 maps to
// global 4 - 2 - 2 = 0. Row 7 would be global 3, which is out of range and gives null.
SavedSearchPtr SavedSearchListModel::searchAt(int row) const
{
    if (kind(row) != Item || row < 1)
        return nullptr;
    const int locals = int(m_local.size());
    if (row <= locals)
        return m_local[size_t(row - 1)];
    const int global = row - locals - 2;
    return global >= 0 && global < int(m_global.size()) ? m_global[size_t(global)] : nullptr;
}

// The second header also lies past the local views; the kind check is what keeps it out.
bool SavedSearchListModel::isGlobalRow(int row) const
{
    return kind(row) == Item && row > int(m_local.size());
}

QVariant SavedSearchListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    if (role == KindRole)
        return int(kind(row));
    // Until a size is set the answer is an invalid variant, which makes the delegate work out a
    // size of its own.
    if (role == Qt::SizeHintRole)
        return m_sizes.contains(row) ? QVariant(m_sizes.value(row)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (kind(row)) {
    case Empty:
        return tr("No views have been saved");
    case Header:
        return row == 0 ? tr("My Views") : tr("Shared Views");
    case Item:
        return nameOf(searchAt(row));
    }
    return {};
}

// Has to follow setSearches(), which clears the sizes, and needs an existing row, as the index for
// the change signal is made from it.
void SavedSearchListModel::setRowSize(int row, const QSize& size)
{
    m_sizes.insert(row, size);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::SizeHintRole});
}

// Headers and the message stay enabled but cannot be selected; onRowClicked() ignores clicks on
// them because they have no view.
Qt::ItemFlags SavedSearchListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return kind(index.row()) == Item ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

// ---- Row views -------------------------------------------------------------------------------------------

SavedSearchListHeaderView::SavedSearchListHeaderView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("savedSearchHeader"));
    m_nameLabel = new QLabel(this);
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setStyleSheet(QStringLiteral("color: gray;"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_nameLabel);
    setMinimumHeight(lineHeight(this) + 8);
}

void SavedSearchListHeaderView::setStringValue(const QString& text)
{
    m_nameLabel->setText(text);
}

QString SavedSearchListHeaderView::stringValue() const
{
    return m_nameLabel->text();
}

QSize SavedSearchListHeaderView::preferredSize() const
{
    // The 16 and the 8 are the layout's left and right (8 + 8) and top and bottom (4 + 4) margins.
    return {fontMetrics().horizontalAdvance(stringValue()) + 16, lineHeight(this) + 8};
}

SavedSearchListItemView::SavedSearchListItemView(QWidget* parent) : QWidget(parent)
{
    initSearchResources();
    setObjectName(QStringLiteral("savedSearchItem"));
    // The buttons follow the font's line height but never get smaller than 19 pixels.
    m_buttonSize = std::max(lineHeight(this), 19);
    m_nameLabel = new QLineEdit(this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setReadOnly(true);
    m_nameLabel->setFrame(false);
    m_nameLabel->setFocusPolicy(Qt::NoFocus);
    // Lets clicks on the name fall through to the row and from there to the list, whose clicked
    // signal opens the view. onRename() lifts this while the name is being edited.
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nameLabel->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: transparent; }"));
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("renameButton"));
    m_menuButton->setCheckable(true);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setToolTip(tr("Rename"));
    QIcon rename(QStringLiteral(":/search/favouriteRename.svg"));
    // The second image belongs to the checked state, so it shows while a rename is under way.
    rename.addFile(QStringLiteral(":/search/favouriteRenameEnd.svg"), QSize(), QIcon::Normal, QIcon::On);
    m_menuButton->setIcon(rename);
    m_deleteButton = new QToolButton(this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setAutoRaise(true);
    m_deleteButton->setToolTip(tr("Delete"));
    m_deleteButton->setIcon(Gui::WidgetImages::fromFile(QStringLiteral(":/search/favouriteDelete.svg")));
    for (QToolButton* button : {m_menuButton, m_deleteButton})
        button->setFixedSize(m_buttonSize, m_buttonSize);
    // The button is checkable, so one click starts the rename and the next one ends it. A tool
    // button takes no focus when clicked, so the name field does not end the edit before this slot
    // runs.
    connect(m_menuButton, &QToolButton::clicked, this, [this](bool on) {
        if (on)
            onRename();
        else
            controlTextDidEndEditing();
    });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { onRemove(); });
    // The field can report the end of editing more than once, on Return and again when it loses
    // focus; the flag lets only the first report through.
    connect(m_nameLabel, &QLineEdit::editingFinished, this, [this] {
        if (m_editing)
            controlTextDidEndEditing();
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(m_nameLabel, 1);
    layout->addWidget(m_menuButton);
    layout->addWidget(m_deleteButton);
    setMinimumHeight(m_buttonSize + 8);
    setAutoFillBackground(false);
    updateButtons();
}

void SavedSearchListItemView::setSavedSearch(const SavedSearchPtr& search)
{
    m_savedSearch = search;
    m_nameLabel->setText(nameOf(search));
    // Shows the start of a name too long for the field; the tool tip has the whole name.
    m_nameLabel->setCursorPosition(0);
    m_nameLabel->setToolTip(nameOf(search));
}

void SavedSearchListItemView::setCanEdit(bool canEdit)
{
    m_canEdit = canEdit;
    updateButtons();
}

void SavedSearchListItemView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateButtons();
    update();
}

// The text is measured here because a line edit's own size hint does not depend on its text. Room
// for both buttons is counted even while they are hidden, so the row need not grow under the
// mouse. A 100 pixel name with 19 pixel buttons gives 100 + 16 + 38 + 8 = 162, where the last 8 is
// two layout gaps of 4.
QSize SavedSearchListItemView::preferredSize() const
{
    return {fontMetrics().horizontalAdvance(m_nameLabel->text()) + 16 + 2 * m_buttonSize + 8,
            sizeHint().height()};
}

void SavedSearchListItemView::updateButtons()
{
    // An open edit keeps the buttons up when the mouse leaves the row, so the rename can still be
    // ended with its button.
    const bool shown = (m_highlighted || m_editing) && m_canEdit;
    m_menuButton->setVisible(shown);
    m_deleteButton->setVisible(shown);
}

void SavedSearchListItemView::enterEvent(QEnterEvent* event)
{
    setHighlighted(true);
    QWidget::enterEvent(event);
}

void SavedSearchListItemView::leaveEvent(QEvent* event)
{
    setHighlighted(false);
    QWidget::leaveEvent(event);
}

void SavedSearchListItemView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The row paints its whole background itself, and the colour is what shows the highlight.
    painter.fillRect(rect(), palette().color(m_highlighted ? QPalette::Button : QPalette::Base));
    QWidget::paintEvent(event);
}

void SavedSearchListItemView::onRename()
{
    NorvikLog(3, "onRename");
    m_editing = true;
    // From here clicks have to reach the field to place the cursor; passed on to the list, they
    // would open the view.
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_nameLabel->setReadOnly(false);
    m_nameLabel->setFrame(true);
    m_nameLabel->setFocusPolicy(Qt::StrongFocus);
    m_nameLabel->setFocus();
    m_nameLabel->selectAll();
    updateButtons();
}

// Takes the trimmed text as the new name only if it is not empty and differs from the present one;
// otherwise the label goes back to the stored name. In either case the field returns to its
// read-only look.
void SavedSearchListItemView::controlTextDidEndEditing()
{
    NorvikLog(3, "Did end editing");
    if (!m_editing)
        return;
    // Cleared before the field is changed, so a further end-of-editing signal finds nothing left
    // to do.
    m_editing = false;
    const QString name = StringCriteriaView::trimmed(m_nameLabel->text());
    if (m_savedSearch && !name.isEmpty() && name != nameOf(m_savedSearch)) {
        // A full copy, not a second pointer: the next line changes the shared object itself, and
        // restoreBeforeRename() needs the old contents.
        m_before = std::make_shared<DavClient::SavedSearch>(*m_savedSearch);
        m_savedSearch->setName(Gui::OCUtils::stringFromNSString(name));
        // Put off to the event loop so that the server request does not run inside the field's or
        // button's own signal. With this widget as context, the call is dropped if the row is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { notifyDelegateOfRename(); });
    }
    m_nameLabel->setText(nameOf(m_savedSearch));
    m_nameLabel->setReadOnly(true);
    m_nameLabel->setFrame(false);
    m_nameLabel->setFocusPolicy(Qt::NoFocus);
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_menuButton->setChecked(false);
    updateButtons();
}

void SavedSearchListItemView::restoreBeforeRename()
{
    // Writes the old contents back into the same object instead of swapping the pointer, so
    // everyone who shares the view sees the old name again.
    if (m_before && m_savedSearch)
        *m_savedSearch = *m_before;
    m_before.reset();
    m_nameLabel->setText(nameOf(m_savedSearch));
}

void SavedSearchListItemView::notifyDelegateOfRename()
{
    if (m_delegate)
        m_delegate->renameSavedSearchItem(this);
}

// Unlike a rename, this calls the delegate straight from the button's click signal.
void SavedSearchListItemView::onRemove()
{
    NorvikLog(3, "onRemove");
    if (m_delegate)
        m_delegate->deleteSavedSearchItem(this);
}

// ---- The list --------------------------------------------------------------------------------------------

SavedSearchListViewController::SavedSearchListViewController(const Platform::Services& services,
                                                             SavedSearchListHost* host, QObject* parent)
    : QObject(parent), m_services(services), m_host(host)
{
}

// The frame has no parent, so it is deleted here, and the list and model go with it as its
// children. The filter is taken off first so that events sent during the deletion do not come back
// to this object.
SavedSearchListViewController::~SavedSearchListViewController()
{
    if (m_popover) {
        m_popover->removeEventFilter(this);
        delete m_popover.data();
    }
}

QFrame* SavedSearchListViewController::view()
{
    if (m_popover)
        return m_popover;
    m_popover = new QFrame(nullptr, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("savedSearchList"));
    m_popover->setFrameShape(QFrame::StyledPanel);
    // A pop-up window closes by itself on a click outside it, without a call to hide(); the filter
    // is how the controller notices.
    m_popover->installEventFilter(this);
    m_model = new SavedSearchListModel(m_popover);
    m_tableView = new QListView(m_popover);
    m_tableView->setObjectName(QStringLiteral("savedSearchTable"));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new RowWidgetDelegate(m_tableView));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A click opens the view at once, so there is no selection to keep.
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setMouseTracking(true);
    // Row heights differ, and with uniform sizes the view would use one row's size for all of
    // them.
    m_tableView->setUniformItemSizes(false);
    connect(m_tableView, &QListView::clicked, this,
            [this](const QModelIndex& index) { onRowClicked(index.row()); });
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_tableView);
    return m_popover;
}

// Only watches the frame being shown and hidden; the event itself goes on as usual. isVisible()
// reports false as soon as the hide event has been seen.
bool SavedSearchListViewController::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_popover &&
        watched == m_popover) {
        if (event->type() == QEvent::Show)
            m_isClosing = false;
        else if (event->type() == QEvent::Hide)
            m_isClosing = true;
    }
    return QObject::eventFilter(watched, event);
}

void SavedSearchListViewController::showNearView(QWidget* anchor)
{
    view();
    // Done before placing the frame, because the position depends on its final width.
    updateViews();
    if (anchor) {
        QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
        if (const QScreen* screen = anchor->screen()) {
            // Keeps the frame on the screen: with an area from 0 to 1919 and a width of 300, an
            // anchor at x = 1800 is moved to 1619. The inner max covers a frame wider than the
            // area, where the upper bound would otherwise fall below the lower one, which
            // std::clamp does not allow.
            const QRect area = screen->availableGeometry();
            at.setX(
                std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
        }
        m_popover->move(at);
    }
    m_isClosing = false;
    m_popover->show();
}

void SavedSearchListViewController::hide()
{
    if (m_popover)
        m_popover->hide();
}

bool SavedSearchListViewController::isVisible() const
{
    return m_popover && m_popover->isVisible() && !m_isClosing;
}

void SavedSearchListViewController::populateSearchLists()
{
    std::vector<SavedSearchPtr> local;
    std::vector<SavedSearchPtr> global;
    if (m_host)
        for (const auto& search : m_host->savedSearches())
            (search->isGlobal() ? global : local).push_back(search);
    // A stable sort keeps the server's order among names that differ only in case.
    std::stable_sort(local.begin(), local.end(), compareSavedSearch);
    std::stable_sort(global.begin(), global.end(), compareSavedSearch);
    // Makes sure the model exists, as this may be called before the pop-up was ever shown.
    view();
    m_model->setSearches(std::move(local), std::move(global));
}

QWidget* SavedSearchListViewController::rowView(int row) const
{
    return m_tableView ? m_tableView->indexWidget(m_model->index(row)) : nullptr;
}

// Depends on the row widgets being in place; without one the base height is 0. The last row above
// the second header and that header itself get 4 pixels more each, which leaves space on both
// sides of the dividing line. A hint of 27 thus becomes 31.
int SavedSearchListViewController::heightOfRow(int row) const
{
    if (m_model->kind(row) == SavedSearchListModel::Empty)
        return EmptyRowHeight;
    const QWidget* widget = rowView(row);
    int height = widget ? widget->sizeHint().height() : 0;
    if (row + 1 < m_model->rowCount() && m_model->isGroupRow(row + 1))
        height += 4;
    if (row != 0 && m_model->isGroupRow(row))
        height += 4;
    return height;
}

// Works in a fixed order: fill the model, create the widgets while finding the widest row, add up
// the heights, then set the row, list and frame sizes. Each call makes all row widgets anew, so
// pointers to earlier ones must not be kept.
void SavedSearchListViewController::updateViews()
{
    populateSearchLists();
    Gui::GuiDavClient* server = m_host ? m_host->selectedServer() : nullptr;
    const bool admin = server && server->isAdminUser();
    int width = MinWidth;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        QWidget* widget = nullptr;
        switch (m_model->kind(row)) {
        case SavedSearchListModel::Empty: {
            auto* label = new QLabel(m_model->data(index, Qt::DisplayRole).toString());
            label->setObjectName(QStringLiteral("savedSearchEmpty"));
            label->setAlignment(Qt::AlignCenter);
            width = std::max(width, label->sizeHint().width() + 16);
            widget = label;
            break;
        }
        case SavedSearchListModel::Header: {
            auto* header = new SavedSearchListHeaderView;
            header->setStringValue(m_model->data(index, Qt::DisplayRole).toString());
            width = std::max(width, header->preferredSize().width());
            widget = header;
            break;
        }
        case SavedSearchListModel::Item: {
            auto* item = new SavedSearchListItemView;
            item->setDelegate(this);
            item->setSavedSearch(m_model->searchAt(row));
            // Local views can be changed by the user, global ones only when the server reports an
            // administrator.
            item->setCanEdit(!m_model->isGlobalRow(row) || admin);
            width = std::max(width, item->preferredSize().width());
            widget = item;
            break;
        }
        }
        // The list takes ownership here; the widgets were created without a parent.
        m_tableView->setIndexWidget(index, widget);
    }
    int height = 0;
    // The full height is needed before it is capped, because it decides whether a scroll bar gets
    // room.
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += heightOfRow(row);
    width = std::min(width, int(MaxWidth));
    // Rows past the height limit scroll; the scroll bar comes beside the rows, not over them.
    const int scrollBar = height > MaxHeight ? m_tableView->verticalScrollBar()->sizeHint().width() : 0;
    // A second pass, since the common width is known only once every row has been measured.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setRowSize(row, QSize(width, heightOfRow(row)));
    height = std::min(height, int(MaxHeight));
    m_tableView->setFixedSize(width + scrollBar, height);
    // The popover is the list and its frame, exactly: a window's adjusted size is at least 200 wide and
    // would leave a bare strip beside a narrow list.
    m_popover->layout()->activate();
    // The hint is read after the layout has been activated, so that it takes in the list's new
    // fixed size.
    m_popover->setFixedSize(m_popover->sizeHint());
}

void SavedSearchListViewController::onRowClicked(int row)
{
    // Null for headers and the message, which makes a click on them do nothing and leaves the
    // pop-up open. The local pointer also keeps the view alive through the steps below.
    const SavedSearchPtr search = m_model ? m_model->searchAt(row) : nullptr;
    if (!search)
        return;
    hide();
    if (m_host)
        m_host->onSearch(search);
}

// Shared path for delete and rename. For a rename the view object already carries the new name, so
// update() is handed the changed object.
void SavedSearchListViewController::changeList(SavedSearchListItemView* item, bool remove)
{
    Gui::GuiDavClient* server = m_host ? m_host->selectedServer() : nullptr;
    const auto client = server ? server->client() : nullptr;
    const auto list = client ? client->getSavedSearchList() : nullptr;
    const SavedSearchPtr search = item ? item->savedSearch() : nullptr;
    if (!list || !search)
        return;
    try {
        server->runServingEvents([&] { remove ? list->remove(search) : list->update(search); }, false);
    } catch (...) {
        // Only a rename has altered the view beforehand; a failed removal has no local change to
        // take back.
        if (!remove)
            item->restoreBeforeRename();
        SavedViewErrors::present(m_services, m_popover, std::current_exception());
    }
    // The rows are remade: the item may be gone from here on.
    QTimer::singleShot(0, this, [this] {
        if (m_popover)
            updateViews();
    });
}

void SavedSearchListViewController::deleteSavedSearchItem(SavedSearchListItemView* item)
{
    changeList(item, true);
}

void SavedSearchListViewController::renameSavedSearchItem(SavedSearchListItemView* item)
{
    changeList(item, false);
}

} // namespace VelLox::App
