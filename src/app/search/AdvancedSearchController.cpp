/*
 * Builds the panel in which a search is put together, and turns its buttons into calls on a
 * definition controller, which holds the rows, and on a delegate, which is told to run, continue
 * or refresh. The panel is made on first use, so the entry points that set a client or a search
 * call view() before touching its widgets. Row edits come back as notifications:
 * onSearchDataChanged keeps those sent from inside the panel, hands the quick search text to the
 * delegate and refreshes the buttons. Errors thrown by saving, updating or deleting are caught
 * here and shown, and the rows stay.
 */
#include "app/search/AdvancedSearchController.h"

#include "app/search/GetSearchNameDialogController.h"
#include "app/search/SavedViewErrors.h"
#include "app/search/SearchChangeNotification.h"
#include "app/search/SearchControlsDelegate.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/model/ContentViewEmailStatusColumn.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/ViewWithBackground.h"
#include "platform/NotificationCenter.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace VelLox::App {

AdvancedSearchController::AdvancedSearchController(const Platform::Services& services,
                                                   SearchControlsDelegate* delegate, QObject* parent)
    : QObject(parent), m_services(services), m_delegate(delegate),
      m_defController(std::make_unique<AdvancedSearchDefinitionController>(services))
{
    // The observer is registered with this as its key; the destructor removes it by the same key
    // before anything else is torn down.
    SearchChangeNotification::observe(
        m_services.notificationCenter, this,
        [this](const Platform::Notification& notice) { onSearchDataChanged(notice); });
}

AdvancedSearchController::~AdvancedSearchController()
{
    // Notices stop first, because their handler uses the definition controller and the buttons
    // that are released below.
    SearchChangeNotification::removeObserver(m_services.notificationCenter, this);
    m_nameDialog.reset();
    // The rows go before the panel that holds their views.
    m_defController.reset();
    if (m_view) {
        // The filter reads m_defController, which is already null here, so no event sent while the
        // view is being deleted may reach it.
        m_view->removeEventFilter(this);
        delete m_view.data();
    }
}

QWidget* AdvancedSearchController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

// Needs m_view to be set, since the button is created as its child. The action is a member
// function pointer, called on this controller at each click.
QPushButton* AdvancedSearchController::createButtonWithTitle(const QString& title, const char* name,
                                                             void (AdvancedSearchController::*action)())
{
    auto* button = new QPushButton(title, m_view);
    button->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog a push button is auto-default, and Enter in a criteria field could then
    // press it.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

// Order matters: the view comes first as parent of everything else, and the list's view is put
// into its layout, which makes it a descendant of the panel. isOwnNotice relies on that to
// recognise the notices the list sends.
void AdvancedSearchController::loadView()
{
    m_view = new Gui::ViewWithBackground;
    m_view->setObjectName(QStringLiteral("advancedSearchPanel"));
    m_view->setBackgroundColor(Gui::VelLoxStyle::shownOn(Gui::VelLoxStyle::searchPanelBackgroundColor(), m_view->palette()));
    m_view->resize(320, 200);
    m_view->installEventFilter(this);

    auto* ifLabel = new QLabel(QStringLiteral("If"), m_view);
    m_searchTypePopup = new QComboBox(m_view);
    m_searchTypePopup->setObjectName(QStringLiteral("searchTypePopup"));
    // The item data, not the index, is what onSearchType reads: 1 stands for "any", 2 for "all".
    m_searchTypePopup->addItem(QStringLiteral("any"), 1);
    m_searchTypePopup->addItem(QStringLiteral("all"), 2);
    m_searchTypePopup->setCurrentIndex(1);
    // The activated signal comes only from a user's choice, so setCurrentIndex in
    // setSearchCriteria does not write the operator back.
    connect(m_searchTypePopup, &QComboBox::activated, this, [this] { onSearchType(); });
    auto* conditionsLabel = new QLabel(QStringLiteral("of the following conditions are met:"), m_view);
    ifLabel->setBuddy(m_searchTypePopup);

    m_columnsButton = createButtonWithTitle(QStringLiteral("Columns"), "columnsButton",
                                            &AdvancedSearchController::onChooseColumns);
    m_saveButton = createButtonWithTitle(QStringLiteral("Save View..."), "saveButton",
                                         &AdvancedSearchController::onSave);
    m_updateViewButton = createButtonWithTitle(QStringLiteral("Update View"), "updateViewButton",
                                               &AdvancedSearchController::onUpdate);
    m_deleteButton =
        createButtonWithTitle(QStringLiteral("Delete"), "deleteButton", &AdvancedSearchController::onDelete);
    m_clearButton =
        createButtonWithTitle(QStringLiteral("Clear"), "clearButton", &AdvancedSearchController::onClear);
    m_runButton = createButtonWithTitle(QStringLiteral("Run"), "runButton", &AdvancedSearchController::onRun);
    m_moreButton =
        createButtonWithTitle(QStringLiteral("More >>"), "moreButton", &AdvancedSearchController::onMore);

    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(4);
    auto* sentence = new QHBoxLayout;
    sentence->setSpacing(4);
    sentence->addWidget(ifLabel);
    sentence->addWidget(m_searchTypePopup);
    sentence->addWidget(conditionsLabel);
    sentence->addStretch(1);
    layout->addLayout(sentence);
    // The list hangs under the operator pop-up.
    auto* box = new QHBoxLayout;
    // The label's width plus the 4 pixels between label and pop-up: a label 12 wide indents the
    // list by 16.
    box->addSpacing(ifLabel->sizeHint().width() + 4);
    // The stretch factor gives the list the spare width, and the same factor on the enclosing box
    // gives it the spare height.
    box->addWidget(m_defController->view(), 1);
    layout->addLayout(box, 1);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    QPushButton* left[] = {m_columnsButton, m_saveButton, m_updateViewButton, m_deleteButton};
    QPushButton* right[] = {m_clearButton, m_runButton, m_moreButton};
    // Each group gets the width of its own widest button: hints of 70, 95, 90 and 60 make all four
    // on the left 95 wide, whatever the right group needs.
    int leftWidth = 0;
    int rightWidth = 0;
    for (auto* button : left)
        leftWidth = std::max(leftWidth, button->sizeHint().width());
    for (auto* button : right)
        rightWidth = std::max(rightWidth, button->sizeHint().width());
    for (auto* button : left) {
        button->setFixedWidth(leftWidth);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    for (auto* button : right) {
        button->setFixedWidth(rightWidth);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    m_runButton->setDefault(false);
    m_updateViewButton->setToolTip(QStringLiteral("Save changes to the current search"));
    m_saveButton->setToolTip(QStringLiteral("Save the search so you can run it again later"));
}

// Measures how much of the panel is not list, which height() later adds to the height of the rows.
// A panel of 200 with a list of 120 gives 80. The event is only observed and goes on to the view
// as usual.
bool AdvancedSearchController::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && m_view &&
        watched == m_view) {
        const auto* list = m_defController->view();
        // Until both have a real height the difference means nothing, and the earlier value, at
        // first InitialExtraHeight, stays.
        if (m_view->height() > 0 && list->height() > 0)
            m_extraCriteriaHeight = m_view->height() - list->height();
    }
    return QObject::eventFilter(watched, event);
}

// The panel is made before the client is passed on, because the definition controller then sends
// notices whose handler works on the buttons. The client also determines which tags can be
// searched, so the current rows are dropped.
void AdvancedSearchController::setDavClient(Gui::GuiDavClient* client)
{
    m_davClient = client;
    view();
    m_defController->setDavClient(client);
    clearSearchCriteria();
    updateButtons();
}

// Replaces the rows by those of the search; null gives one empty row.
void AdvancedSearchController::setSearchCriteria(const std::shared_ptr<DavClient::SavedSearch>& search)
{
    view();
    m_defController->setSearchCriteria(search);
    // Operator 1 is "any" at index 0; other values show "all" at index 1.
    m_searchTypePopup->setCurrentIndex(m_defController->searchOperator() == 1 ? 0 : 1);
    updateNameAndButtons();
}

std::shared_ptr<DavClient::SavedSearch> AdvancedSearchController::searchCriteria() const
{
    return m_defController ? m_defController->getSearch() : nullptr;
}

// clear() sends no notice of its own. The null search that follows adds the empty row and tells
// the listeners, so they do not see the moment without rows.
void AdvancedSearchController::clearSearchCriteria()
{
    m_defController->clear();
    setSearchCriteria(nullptr);
}

// Derives the state of the buttons afresh from the rows, the stored search and the delegate. It is
// also what enables Run and More again after onRun or onMore has disabled them.
void AdvancedSearchController::updateButtons()
{
    if (!m_view)
        return;
    const bool valid = m_defController->isValid();
    // hasChanged() answers true when there is no current search, and it builds a whole search to
    // compare, so the cheaper conditions come first.
    const bool changed = valid && m_defController->isSavedSearch() && m_defController->hasChanged();
    m_saveButton->setEnabled(valid);
    m_updateViewButton->setEnabled(changed);
    m_runButton->setEnabled(valid);
    // A greyed button says what it waits for.
    const QString waiting = m_defController->criteriaCount() == 0
                                ? tr("Add a row to the search first")
                                : tr("Give every row of the search a value first");
    m_runButton->setToolTip(valid ? QString() : waiting);
    m_saveButton->setToolTip(valid ? tr("Save the search so you can run it again later") : waiting);
    m_moreButton->setEnabled(m_delegate && m_delegate->hasMore());
    m_deleteButton->setEnabled(m_defController->isSavedSearch());
}

// The parts around the list plus 26 pixels: 80 gives 106.
double AdvancedSearchController::minHeight() const
{
    return m_extraCriteriaHeight + 26;
}

// Rows of 60 with 80 around them give 140; rows of 20 would give 100, so the minimum of 106
// applies.
double AdvancedSearchController::height() const
{
    return std::max(minHeight(), double(m_defController->viewHeight()) + m_extraCriteriaHeight);
}

bool AdvancedSearchController::isValidName(const QString& text)
{
    // The length is checked after trimming and counts UTF-16 units, so a character outside the
    // basic plane counts as two: 513 of them make 1026 and are refused.
    const QString name = StringCriteriaView::trimmed(text);
    return !name.isEmpty() && name.size() <= MaxNameLength && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

// Without a client, or with one that has no core client, the list is empty, without even the
// status column. Otherwise the tag columns keep the order of tagNames.
QList<std::shared_ptr<Gui::ContentViewColumn>>
AdvancedSearchController::columnsFor(Gui::GuiDavClient* client, const QStringList& tagNames)
{
    QList<std::shared_ptr<Gui::ContentViewColumn>> columns;
    const auto core = client ? client->client() : nullptr;
    if (!core)
        return columns;
    Gui::StatusImageSource* images = &client->imageCache();
    // Servers that list notifications show subscriptions in the sidebar instead.
    if (!core->isVerbAllowed("LISTNOTIFICATIONS"))
        columns.append(Gui::ContentViewEmailStatusColumn::createWithDavClient(images));
    const Gui::ContentViewPropertyColumn::Settings settings{
        static_cast<int>(Gui::PreferenceController::minColumnWidth()),
        static_cast<int>(Gui::PreferenceController::showDates())};
    for (const QString& tagName : tagNames)
        columns.append(
            Gui::ContentViewPropertyColumn::createWithPropertyName(tagName, core, images, settings));
    return columns;
}

QList<std::shared_ptr<Gui::ContentViewColumn>>
AdvancedSearchController::columnDataWithDavClient(Gui::GuiDavClient* client) const
{
    // The definitions are reduced to their tag names, so this and other callers of columnsFor get
    // their columns built in the same way.
    QStringList tagNames;
    for (const auto& definition : m_defController->columns().items())
        tagNames << definition->tagName();
    return columnsFor(client, tagNames);
}

void AdvancedSearchController::onChooseColumns()
{
    // The table takes the columns chosen at once, not at the next Run.
    m_defController->onChooseColumns(m_view, [this] {
        if (m_delegate)
            m_delegate->searchControlsColumnsChanged(this);
    });
}

// Opens the name dialog and returns; the saving happens in the callback once the dialog ends. The
// name field starts with the current name, and the scope choice is open to administrators only.
void AdvancedSearchController::onSave()
{
    m_nameDialog = GetSearchNameDialogController::create(m_view ? m_view->window() : nullptr);
    m_nameDialog->setValidator(&AdvancedSearchController::isValidName);
    m_nameDialog->setStringValue(queryName());
    m_nameDialog->setPrompt(QStringLiteral("View Name:"));
    m_nameDialog->setScopeEnabled(m_delegate && m_delegate->isAdminUser());
    m_nameDialog->setScopeIsGlobal(false);
    m_nameDialog->runModalWithWindow(m_view, [this](int code) {
        // Code 1 is the accepting result; with other codes nothing is saved and only the buttons
        // are refreshed.
        if (code == 1 && m_nameDialog)
            saveNamed(m_nameDialog->stringValue(), m_nameDialog->scopeIsGlobal());
        updateButtons();
        // The dialog is still running this callback, so it is handed to the event loop for
        // deletion instead of being destroyed here.
        if (m_nameDialog)
            m_nameDialog.release()->deleteLater();
    });
}

void AdvancedSearchController::saveNamed(const QString& name, bool global)
{
    // Must be worked out before the new values are set below. Another name or another scope makes
    // a new view: "Mine" saved again as "Mine" but global is added, while the same name and scope
    // updates the stored one.
    const bool newView = name != queryName() || global != m_defController->isGlobal();
    const QString oldName = m_defController->queryName();
    const bool oldGlobal = m_defController->isGlobal();
    m_defController->setQueryName(name);
    m_defController->setIsGlobal(global);
    if (m_delegate)
        m_defController->setScope(m_delegate->searchScope());
    try {
        m_defController->onSave(newView);
    } catch (...) {
        // The rows stay as they were: the name and scope shown are those of the view still stored.
        m_defController->setQueryName(oldName);
        m_defController->setIsGlobal(oldGlobal);
        SavedViewErrors::present(m_services, m_view, std::current_exception());
        // Leaves before the delegate hears of a new name or of a save that failed.
        return;
    }
    if (newView && m_delegate)
        m_delegate->searchControlsChangedName(this, name);
    if (m_delegate)
        m_delegate->searchControlsSaved(this);
}

// Stores the rows under the present name without asking. A search that was never stored is left to
// onSave, which asks for a name.
void AdvancedSearchController::onUpdate()
{
    if (!m_defController->isSavedSearch())
        return;
    // The scope is fetched at the time of saving, since the delegate may have moved to another one
    // since the search was loaded.
    if (m_delegate)
        m_defController->setScope(m_delegate->searchScope());
    try {
        m_defController->onSave(false);
        if (m_delegate)
            m_delegate->searchControlsSaved(this);
    } catch (...) {
        SavedViewErrors::present(m_services, m_view, std::current_exception());
    }
    updateButtons();
}

// The rows are cleared only after the deletion went through; on an error they stay and the user
// can try again.
void AdvancedSearchController::onDelete()
{
    try {
        m_defController->deleteSearch();
    } catch (...) {
        SavedViewErrors::present(m_services, m_view, std::current_exception());
        updateButtons();
        return;
    }
    onClear();
}

void AdvancedSearchController::onClear()
{
    NorvikLog(3, "Clear Pressed");
    clearSearchCriteria();
}

// Run and More are disabled before the delegate is called, so a second click cannot start another
// run; they stay so until updateButtons is called.
void AdvancedSearchController::onRun()
{
    NorvikLog(3, "AdvancedSearchController:onRun");
    m_moreButton->setEnabled(false);
    m_runButton->setEnabled(false);
    if (m_delegate)
        m_delegate->searchControlsStart(this);
}

void AdvancedSearchController::onMore()
{
    NorvikLog(3, "More Pressed :)");
    m_moreButton->setEnabled(false);
    m_runButton->setEnabled(false);
    if (m_delegate)
        m_delegate->searchControlsMore(this);
}

// Maps the pop-up's data to the operator of the definition controller: 1 stays 1, and 2 becomes 0.
void AdvancedSearchController::onSearchType()
{
    const int tag = m_searchTypePopup->currentData().toInt();
    NorvikLog(3, "{}, {}, {}", __func__, tag, m_searchTypePopup->currentText().toStdString());
    m_defController->setSearchOperator(tag == 1 ? 1 : 0);
}

// The panel itself and any widget below it count as own. A notice whose sender is not a widget, or
// is already gone, does not.
bool AdvancedSearchController::isOwnNotice(const Platform::Notification& notification) const
{
    const auto* sender = qobject_cast<const QWidget*>(notification.object.data());
    return m_view && sender && (sender == m_view || m_view->isAncestorOf(sender));
}

void AdvancedSearchController::onSearchDataChanged(const Platform::Notification& notification)
{
    // Every panel hears every notice; only those from inside this panel concern it.
    if (!m_view || !isOwnNotice(notification))
        return;
    if (notification.name == SearchChangeNotification::runName()) {
        // The disabled button also blocks a run asked for from a row, for example while a run is
        // going on or a row has no value.
        if (m_runButton->isEnabled())
            onRun();
        return;
    }
    // While the definition controller is setting up its rows the count is -1, not 0, so a search
    // being loaded is not mistaken for a closed panel.
    if (m_defController->criteriaCount() == 0) {
        if (m_delegate)
            m_delegate->searchControlsClosed(this);
        return;
    }
    m_defController->onChanged();
    const auto search = searchCriteria();
    if (m_delegate) {
        // An empty text is passed on too, so that removing the quick search criterion also empties
        // the delegate's field.
        m_delegate->setQuickSearchText(search && search->containsQuickSearch()
                                           ? Gui::OCUtils::stringToNSString(search->getQuickSearchText())
                                           : QString());
        m_delegate->searchControlsSizeChanged(this);
    }
    updateButtons();
}

} // namespace VelLox::App
