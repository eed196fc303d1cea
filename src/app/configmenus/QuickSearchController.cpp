/*
 * Turns typing in a toolbar field into lookups on the selected server, shows the answer in a popup
 * and hands the chosen search to the host. Typing goes through onSearch to startLookup, and the
 * answer through onDataReturned to showPopover. m_pattern holds the text being looked up and
 * doubles as the busy flag, so whatever ends a lookup has to clear it or no other starts.
 * m_listWanted separately decides whether an answer may open the list, so closing the popup does
 * not cancel the lookup. Choices end in runSearch, which passes plain text, or in runSearchForTag,
 * which builds criteria.
 */
#include "app/configmenus/QuickSearchController.h"

#include "app/configmenus/ConfigMenuBuilder.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davclient/tasks/RunReportTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tags/TagImages.h"
#include "guilib/tasks/SingleTaskProcessor.h"
#include "guilib/widgets/HiliteButton.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/ScrollablePopoverViewController.h"
#include "guilib/widgets/WidgetImages.h"
#include "platform/Alerts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDomDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

using Gui::PreferenceController;
namespace MenuItems = Gui::MenuItems;
namespace Names = WebDAV::PropertyNames;

namespace {

// Lookups need a server that answers the quick-search report.
constexpr unsigned kLookupProtocol = 4;
// Characters typed before the first lookup starts.
constexpr int kLookupFrom = 3;
// Compared with the list's getHeight(), so it is a height and not a number of rows.
constexpr int kSmallestList = 9;

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// The popover's artwork: the tags' own, else a folder kind's status image.
QIcon popoverImage(const QString& name)
{
    return name.startsWith(QLatin1String("metatag_")) ? Gui::tagImage(name)
                                                      : Gui::StatusImageCache::namedImage(name);
}

} // namespace

QuickSearchPopover::QuickSearchPopover(QLineEdit* field, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_field(field)
{
    setObjectName(QStringLiteral("quickSearchPopover"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = new Gui::ScrollablePopoverViewController(this);
    m_list->setObjectName(QStringLiteral("quickSearchList"));
    m_list->setWidth(QuickSearchController::PopoverWidth);
    layout->addWidget(m_list);
}

QList<Gui::HiliteButton*> QuickSearchPopover::entries() const
{
    // findChildren returns the buttons in object-tree order, which need not be the order on
    // screen. Sorting by the y position within the window gives Down and Up the order the user
    // sees.
    QList<Gui::HiliteButton*> found = findChildren<Gui::HiliteButton*>();
    std::stable_sort(found.begin(), found.end(), [](const QWidget* a, const QWidget* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    return found;
}

int QuickSearchPopover::currentEntry() const
{
    // m_current is a QPointer, so it turns null by itself when a refill of the list deletes the
    // entry; the keys then count as being in the field.
    return m_current ? int(entries().indexOf(m_current.data())) : -1;
}

void QuickSearchPopover::moveTo(const QList<Gui::HiliteButton*>& entries, int index)
{
    if (m_current)
        m_current->setHilited(false);
    // An index outside the list means no entry, so callers pass -1 to give the keys back to the
    // field. The old highlight is taken off first, which keeps at most one entry marked.
    m_current = index >= 0 && index < entries.size() ? entries.at(index) : nullptr;
    if (!m_current)
        return;
    m_current->setHilited(true);
    m_list->scrollView()->ensureWidgetVisible(m_current);
}

// A popup receives the keyboard; what is typed belongs to the field.
void QuickSearchPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Hiding runs hideEvent, which drops the highlight. The signal then lets the controller
        // clear m_listWanted, so a lookup still running does not open the list again.
        hide();
        event->accept();
        Q_EMIT escaped();
        return;
    }
    const QList<Gui::HiliteButton*> all = entries();
    const int current = m_current ? int(all.indexOf(m_current.data())) : -1;
    // Keys of the numeric keypad carry KeypadModifier, so it is ignored here and its arrows and
    // Enter work like the others. With Shift, Ctrl or Alt held, the key goes on to the field.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && event->key() == Qt::Key_Down && !all.isEmpty()) {
        // With the keys in the field, current is -1 and Down reaches entry 0. On the last of four
        // entries, min(3 + 1, 3) stays at 3, so there is no wrapping round.
        moveTo(all, std::min(current + 1, int(all.size()) - 1));
        event->accept();
        return;
    }
    // From entry 0 this moves to -1, which is the field. When the keys are already in the field,
    // Up is not taken here and is sent on to it.
    if (plain && event->key() == Qt::Key_Up && current >= 0) {
        moveTo(all, current - 1);
        event->accept();
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current >= 0) {
        event->accept();
        // The highlight goes before the click, because the click runs the entry's action and that
        // closes the popup. The index in current was taken earlier, so it still names the right
        // entry.
        moveTo(all, -1);
        all.at(current)->click();
        return;
    }
    if (!m_field) {
        QFrame::keyPressEvent(event);
        return;
    }
    // Typing goes on in the field, which has the keys again.
    moveTo(all, -1);
    // The popup holds the keyboard while it is open, so without this forwarding the user could not
    // type further. The call is synchronous: the field's textEdited handler has run by the time it
    // returns.
    QCoreApplication::sendEvent(m_field, event);
}

// The next opening starts with the keys in the field.
void QuickSearchPopover::hideEvent(QHideEvent* event)
{
    // Every way of closing passes here, whether by Escape, a choice, closePopover or a click
    // outside, so no caller has to reset the highlight.
    moveTo(entries(), -1);
    QFrame::hideEvent(event);
}

void QuickSearchPopover::keyReleaseEvent(QKeyEvent* event)
{
    // The press went to the field, so the release follows it there.
    if (m_field)
        QCoreApplication::sendEvent(m_field, event);
}

void QuickSearchPopover::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text, such as accents or East Asian input, arrives as this event and not as key
    // presses, so it needs its own forwarding.
    if (m_field)
        QCoreApplication::sendEvent(m_field, event);
}

QuickSearchController::QuickSearchController(const Platform::Services& services, QuickSearchHost& host,
                                             QObject* parent)
    : QObject(parent), m_services(services), m_host(host)
{
    // Created without a parent: the window that places the field takes ownership. The destructor
    // asks the field for its parent, so the field has to be alive until then.
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("quickSearchField"));
    m_field->setPlaceholderText(tr("Quick Search"));
    m_field->setClearButtonEnabled(true);
    // Room for a few words; the toolbar gives it more where the window has it.
    m_field->setMinimumWidth(140);
    // The menu is a child of the field and is deleted with it.
    m_menu = new QMenu(m_field);
    m_menu->setObjectName(QStringLiteral("searchMenu"));
    QAction* menuButton = m_field->addAction(Gui::WidgetImages::icon(QStringLiteral("advanced-search")),
                                             QLineEdit::LeadingPosition);
    menuButton->setObjectName(QStringLiteral("searchMenuButton"));
    // The button shows only the icon: its name is what a screen reader says.
    menuButton->setText(tr("Search Menu"));
    menuButton->setToolTip(tr("Search Menu"));
    connect(menuButton, &QAction::triggered, this,
            [this] { m_menu->popup(m_field->mapToGlobal(QPoint(0, m_field->height()))); });
    m_field->installEventFilter(this);
    // textEdited reports the user's edits and not setText() or clear(). Code in this class can
    // therefore change the text without starting a lookup, and has to call endSearch() itself
    // where a cleared field should end the search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            endSearch();
        else
            onSearch(true);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { onReturn(); });
    setupSearchFieldMenu();
}

QuickSearchController::~QuickSearchController()
{
    // The popover is a child of the field's window and may have gone with it; the QPointer is null
    // in that case.
    if (m_popover)
        delete m_popover;
    // A field that was placed in a window belongs to its parent; one that never was would
    // otherwise leak.
    if (!m_field->parent())
        delete m_field;
}

void QuickSearchController::setSelectedServer(Gui::GuiDavClient* server)
{
    // A lookup of the previous server may never answer (its queue was stopped): it must not hold the
    // field.
    m_lookup.reset();
    // A pattern left over from the old server would make onSearch take the field for busy and
    // refuse each later lookup.
    m_pattern.clear();
    m_searchChangeListener.disconnect();
    // Set before setupSearchFieldMenu() runs below, since that reads the saved searches through
    // m_server.
    m_server = server;
    closePopover();
    if (const auto list = server && server->client() ? server->client()->getSavedSearchList() : nullptr) {
        // The list calls back on the thread that changed it; the menu is rebuilt on the main thread.
        m_searchChangeListener = list->addListener(
            [this](DavClient::SavedSearchList::NotifyReason, const std::shared_ptr<DavClient::SavedSearch>&) {
                // With this object as the context, the queued call is dropped if the controller is
                // destroyed before the main thread gets to it.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        setupSearchFieldMenu();
                        Q_EMIT savedSearchesChanged();
                    },
                    Qt::QueuedConnection);
            });
    }
    setupSearchFieldMenu();
}

void QuickSearchController::setupSearchFieldMenu()
{
    // Clearing drops the items only; the old submenu goes too.
    for (QAction* item : m_menu->actions())
        if (QMenu* submenu = item->menu())
            submenu->deleteLater();
    m_menu->clear();
    m_menu->setTitle(tr("Search Menu"));
    QAction* advanced = m_menu->addAction(tr("Advanced Search"));
    advanced->setObjectName(QStringLiteral("onNewQuery"));
    // Every item runs after the menu's own event: the menu is rebuilt while searches and the saved list
    // change, and a search may ask modally.
    MenuItems::connect(advanced, this, [this] { m_host.onNewQuery(); });
    QMenu* saved = m_menu->addMenu(tr("Saved Searches"));
    saved->setObjectName(QStringLiteral("savedSearchesMenu"));
    // A missing server, a missing client and an empty list all lead to the same disabled entry.
    const auto list = m_server && m_server->client() ? m_server->client()->getSavedSearchList() : nullptr;
    if (!list || list->empty()) {
        saved->addAction(tr("No Saved Searches"))->setEnabled(false);
    } else {
        for (const auto& search : *list) {
            QAction* item = saved->addAction(ConfigMenuBuilder::menuText(qt(search->getName())));
            item->setObjectName(QStringLiteral("onSelectSearch"));
            // The search is captured by copy, because the action runs long after the loop variable
            // has gone.
            MenuItems::connect(item, this, [this, search] { m_host.onSearch(search); });
        }
    }

    // The recent quick searches: a title over them, or a note that there are none.
    m_menu->addSeparator();
    if (m_recents.isEmpty()) {
        QAction* none = m_menu->addAction(tr("No Recent Quick Searches"));
        none->setObjectName(QStringLiteral("noRecentSearches"));
        none->setEnabled(false);
    } else {
        QAction* title = m_menu->addAction(tr("Recent Quick Searches"));
        title->setObjectName(QStringLiteral("recentSearchesTitle"));
        title->setEnabled(false);
        for (const QString& text : std::as_const(m_recents)) {
            QAction* item = m_menu->addAction(ConfigMenuBuilder::menuText(text));
            item->setObjectName(QStringLiteral("recentSearch"));
            MenuItems::connect(item, this, [this, text] { runSearch(text); });
        }
    }
    m_menu->addSeparator();
    QAction* clear = m_menu->addAction(tr("Clear Recent Quick Searches"));
    clear->setObjectName(QStringLiteral("clearRecentSearches"));
    clear->setEnabled(!m_recents.isEmpty());
    MenuItems::connect(clear, this, [this] { clearRecentSearches(); });
}

void QuickSearchController::addRecentSearch(const QString& text)
{
    // Trimming serves the test alone; the text is stored as typed, with its outer spaces.
    if (text.trimmed().isEmpty())
        return;
    // Removing an equal text first moves a repeated search to the top without listing it twice.
    // The comparison is exact, so "Plan" and "plan" are two entries. With ten kept, an eleventh
    // different text pushes out the oldest.
    m_recents.removeAll(text);
    m_recents.prepend(text);
    while (m_recents.size() > MostRecents)
        m_recents.removeLast();
    // The item chosen may be one of the menu's own: it is rebuilt once that item has done.
    QMetaObject::invokeMethod(this, &QuickSearchController::setupSearchFieldMenu, Qt::QueuedConnection);
}

void QuickSearchController::clearRecentSearches()
{
    m_recents.clear();
    QMetaObject::invokeMethod(this, &QuickSearchController::setupSearchFieldMenu, Qt::QueuedConnection);
}

// ---- Typing -----------------------------------------------------------------------------------------------

void QuickSearchController::onSearch(bool typed)
{
    const QString text = m_field->text();
    const qint64 helper = PreferenceController::qsHelper();
    // A preference of 0 turns lookups off, 1 allows them for typing alone, and other values also
    // allow calls with typed false. If any condition fails, the list is closed: deleting from
    // "rep" to "re" hides it.
    if (helper != 0 && m_server && m_server->isConnected() &&
        m_server->protocolVersion() >= kLookupProtocol && text.size() >= kLookupFrom &&
        (typed || helper != 1)) {
        // Set before the busy test, so that typing during a lookup also asks for the list, even if
        // it was closed in the meantime.
        m_listWanted = true;
        // One lookup runs at a time. The newer text is not queued: onDataReturned compares the
        // field with the text it had asked for and starts again if they differ.
        if (!m_pattern.isEmpty()) {
            NorvikLog(3, "Simple Search is Busy: {}", text);
            return;
        }
        NorvikLog(3, "Simple Search: {}", text);
        startLookup();
        return;
    }
    closePopover();
}

void QuickSearchController::onReturn()
{
    runSearch(QString());
}

// An empty text means the field's own content, as for Return. Other text, such as a recent search,
// replaces that content first.
void QuickSearchController::runSearch(const QString& text)
{
    closePopover();
    if (!text.isEmpty())
        m_field->setText(text);
    addRecentSearch(m_field->text());
    // text() returns a copy, so the field and the recent searches keep their "*" while the host
    // gets spaces: "plan*2" is passed on as "plan 2".
    m_host.onQuickSearch(m_field->text().replace(QLatin1Char('*'), QLatin1Char(' ')));
}

void QuickSearchController::setQuickSearch(const QString& text)
{
    // setText() does not emit textEdited, so this shows the text without looking it up or running
    // a search.
    m_field->setText(text);
}

std::vector<std::pair<std::string, std::string>>
QuickSearchController::lookupParameters(const QString& folderPath, const QString& text)
{
    // The report's pattern uses "%" as its wildcard. "inv" becomes "%inv%" and matches anywhere,
    // while "inv*" becomes "inv%": once the user has set a wildcard, none is added.
    QString pattern = text;
    pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
    if (!pattern.contains(QLatin1Char('%')))
        pattern = QLatin1Char('%') + text + QLatin1Char('%');
    return {{"@{selectedpath}", folderPath.toStdString()}, {"@{pattern}", pattern.toStdString()}};
}

bool QuickSearchController::hasInnerWildcard(const QString& text)
{
    if (text.size() < 3)
        return false;
    // For "ab*cd" this takes two characters from index 2, "*c", and the answer is true. For "abc*"
    // it takes "c" and for "a*bc" it takes "b", so both give false.
    const QString inner = text.mid(2, text.size() - 3);
    return inner.contains(QLatin1Char('*')) || inner.contains(QLatin1Char('%'));
}

void QuickSearchController::startLookup()
{
    // onSearch has already made sure that there is a connected server and that no lookup runs;
    // this method does not test it again. Setting the pattern marks the field as busy.
    m_pattern = m_field->text();
    const auto folder = m_host.currentFolder();
    auto task = DavClient::RunReportTask::create(
        m_server->client(), ReportName,
        lookupParameters(folder ? folder->decodedPath() : QString(), m_pattern));
    auto lookup = std::make_shared<Gui::SingleTaskProcessor>(task, *m_server);
    // The processor stores this action, so capturing it as a shared_ptr would make it keep itself
    // alive. The weak_ptr serves to compare it with m_lookup.
    lookup->setAction(this, [this, task, lookup = std::weak_ptr<Gui::SingleTaskProcessor>(lookup)](
                                Gui::SingleTaskProcessor& done) {
        // An answer of a lookup this field has since let go (another server) is not this field's.
        if (lookup.lock() != m_lookup)
            return;
        m_lookup.reset();
        if (done.failed()) {
            onError();
            return;
        }
        NorvikLog(3, "Received Report Data");
        onDataReturned(qt(task->getResult()));
    });
    // Stored before run(), because the action drops an answer whose lookup is not the one in
    // m_lookup.
    m_lookup = lookup;
    ++m_lookups;
    lookup->run();
}

void QuickSearchController::onError()
{
    // Frees the field for the next lookup. The failed one is not repeated here; the next edit
    // starts a new one.
    m_pattern.clear();
    NorvikLog(3, "onError");
}

// ---- The answer -------------------------------------------------------------------------------------------

void QuickSearchController::onDataReturned(const QString& answer)
{
    NorvikLog(3, "Data Returned: {}", answer);
    Gui::GuiDavClient* server = m_server;
    // The popover and the sorted tag names belong to one server and are made together. For further
    // answers from the same server both are reused, so the tags are not read again each time.
    if (!m_popover || m_popoverClient != server) {
        delete m_popover;
        m_popoverClient = server;
        m_popover = new QuickSearchPopover(m_field, m_field->window());
        connect(m_popover, &QuickSearchPopover::escaped, this, [this] { m_listWanted = false; });
        m_sortedTagnames.clear();
        const Gui::PropertyDefArray tags = server ? server->allMetaTags() : Gui::PropertyDefArray();
        // Groups and tags that cannot be queried are left out, since choosing a tag here starts a
        // search on it.
        for (const auto& tag : tags.items())
            if (tag && !tag->isGroup() && tag->isQueryable())
                m_sortedTagnames << tag->displayName();
        std::sort(m_sortedTagnames.begin(), m_sortedTagnames.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    Gui::ScrollablePopoverViewController* list = m_popover->list();
    // The labels and the tag matching use the text that was asked for, which may be older than the
    // field's. It is copied, so it outlives the clearing of m_pattern below.
    const QString lookup = m_pattern.isEmpty() ? m_field->text() : m_pattern;
    // These record which kinds of name were listed, and so which of the name choices are offered
    // further down.
    bool documents = false;
    bool folders = false;
    int count = 0;
    QDomDocument document;
    if (document.setContent(answer)) {
        for (QDomElement data = document.documentElement().firstChildElement(QStringLiteral("data"));
             !data.isNull(); data = data.nextSiblingElement(QStringLiteral("data"))) {
            // Each data element starts the list and the count afresh, so the names shown are those
            // of the last one.
            list->clear();
            count = 0;
            if (data.firstChildElement().isNull())
                continue;
            // Names beginning with "." are left out as the folder listings and search results leave them
            // out; a list of nothing but such names shows no header.
            const bool hideDotNames = m_host.adminFoldersHidden();
            std::vector<std::pair<QString, QString>> rows;
            for (QDomElement row = data.firstChildElement(); !row.isNull(); row = row.nextSiblingElement()) {
                // The children of a row are read by position and not by element name: the first
                // holds the kind, the second the name.
                const QDomElement kindElement = row.firstChildElement();
                const QString name = kindElement.nextSiblingElement().text();
                if (!hideDotNames || !name.startsWith(QLatin1Char('.')))
                    rows.emplace_back(kindElement.text(), name);
            }
            if (rows.empty())
                continue;
            list->addHeader(tr("Documents and Folders"));
            // The count starts above the number of names, so the names use up part of the room for
            // tags: five names give 7.
            count = 2 + int(rows.size());
            for (const auto& row : rows) {
                const QString& kind = row.first;
                const QString name = row.second;
                const bool isDocument = kind == QLatin1String("document");
                // Every kind other than "document" is treated as a folder.
                documents |= isDocument;
                folders |= !isDocument;
                const QString identifier = qt(isDocument ? Names::FileName : Names::FolderName);
                // Captured by value, because the entry is clicked after this loop and the parsed
                // answer are gone.
                const auto choose = [this, identifier, name](QObject*) { onChooseName(identifier, name); };
                const QString title = ConfigMenuBuilder::menuText(name);
                if (isDocument && server)
                    list->addDetails(title, server->imageCache().imageForFileName(name), choose, identifier);
                else
                    list->addDetails(title, popoverImage(kind), choose, identifier);
                NorvikLog(3, "str={}, type={}, identifier={}", name, kind, identifier);
            }
        }
    }

    // Tags whose name matches the text.
    QString tagPattern = lookup;
    // The tag match takes "*" as its wildcard, the reverse of the report's pattern. "sta" becomes
    // "*sta*" and finds a tag named "Status" as well.
    tagPattern.replace(QLatin1Char('%'), QLatin1Char('*'));
    tagPattern = QLatin1Char('*') + tagPattern + QLatin1Char('*');
    bool header = false;
    // The limit is tested after a tag is added, against the count before it. From 0, 21 matching
    // tags get in, as the 21st finds 20 > 19; after five names the count starts at 7 and 14 get
    // in. However many names there are, the first matching tag is listed.
    for (const QString& tag : m_sortedTagnames) {
        if (!Gui::OCUtils::isStringCaseInsensitiveLikeString(tag, tagPattern))
            continue;
        if (!header) {
            list->addHeader(tr("Tags (choose and set value)"));
            header = true;
        }
        list->addDetails(
            ConfigMenuBuilder::menuText(tag), popoverImage(QStringLiteral("metatag_tag")),
            [this, tag](QObject*) { onChooseTag(tag); }, tag);
        // The rows before this entry decide.
        if (count++ > MostRows)
            break;
    }

    list->addHeader(tr("Search by Name or Content"));
    const bool inner = hasInnerWildcard(lookup);
    struct Choice
    {
        QString text;
        const char* image;
        const std::string& identifier;
        bool shown;
    };
    const bool plain = !lookup.contains(QLatin1Char('*')) && !lookup.contains(QLatin1Char('%'));
    // For "inv" with documents and folders found, all five choices show. For "inv*" with documents
    // alone, the document name and content choices remain: the folder ones lack a folder, and the
    // last needs a text without wildcards. Content is offered even when no name was found.
    const Choice choices[] = {
        {tr("Document Name matches \"%1\"").arg(lookup), "metatag_tag", Names::FileName, documents && !inner},
        {tr("Folder Name matches \"%1\"").arg(lookup), "metatag_tag", Names::FolderName, folders && !inner},
        {tr("Document or Folder Name matches \"%1\"").arg(lookup), "metatag_group", Names::DisplayName,
         documents && folders && !inner},
        {tr("Content includes \"%1\"").arg(lookup), "metatag_tag", Names::ContentSearch, true},
        {tr("Name matches or Content includes \"%1\"").arg(lookup), "metatag_group", Names::QuickSearch,
         (documents || folders) && plain},
    };
    for (const Choice& choice : choices) {
        if (!choice.shown)
            continue;
        const QString identifier = qt(choice.identifier);
        list->addDetails(
            ConfigMenuBuilder::menuText(choice.text), popoverImage(QString::fromLatin1(choice.image)),
            [this, identifier](QObject*) { onChooseQuickSearch(identifier); }, identifier);
    }
    if (list->getHeight() <= kSmallestList)
        list->addHeader(tr("No Matching Tags"), QStringLiteral("tableview_warn"));
    // An answer that comes after Return, a choice or Escape leaves the list closed.
    if (m_listWanted)
        showPopover();

    const bool same = lookup == m_field->text();
    // Cleared before onSearch() below, which would otherwise report the field as busy and drop the
    // newer text.
    m_pattern.clear();
    if (!same) {
        // onSearch() sets m_listWanted when it starts a lookup. Combining it with the earlier
        // value keeps the list closed after Escape, and also when onSearch() has just closed it
        // because the new text is too short.
        const bool wanted = m_listWanted;
        onSearch(true);
        m_listWanted = wanted && m_listWanted;
    }
}

void QuickSearchController::showPopover()
{
    // The list gets the whole height, so a scroll bar shows only beyond the highest list.
    const int height = m_popover->list()->getHeight();
    // Room on both sides for the frame and the layout's margin of 1. With a frame width of 1 this
    // is 2 * (1 + 1) = 4, so the popover is 344 wide around a list of 340.
    const int edges = 2 * (m_popover->frameWidth() + 1);
    m_popover->setFixedSize(PopoverWidth + edges, height + edges);
    // A list that is already open is resized but stays where it is.
    if (!m_popover->isVisible()) {
        m_popover->move(m_field->mapToGlobal(QPoint(0, m_field->height())));
        m_popover->show();
        m_field->setFocus();
        // Drops any selection and puts the cursor at the end, so the next character is appended
        // and does not replace the text.
        m_field->end(false);
    }
}

void QuickSearchController::closePopover()
{
    // Cleared even when no popover exists yet, so that the answer to a running first lookup does
    // not open one.
    m_listWanted = false;
    if (m_popover)
        m_popover->hide();
}

void QuickSearchController::endSearch()
{
    NorvikLog(3, "searchFieldDidEndSearching: {}", m_field->text());
    closePopover();
    m_host.onClearSearch();
}

bool QuickSearchController::eventFilter(QObject* watched, QEvent* event)
{
    // While the list is open, the popover has dealt with its own keys and sends on the rest. Those
    // have to reach the field untouched.
    if (watched != m_field || event->type() != QEvent::KeyPress || (m_popover && m_popover->isVisible()))
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning false leaves the key to the field, so shortcuts and selection with Shift keep
    // working.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Escape ends the quick search as the field's clear button does.
    if (key->key() == Qt::Key_Escape && !m_field->text().isEmpty()) {
        // clear() does not emit textEdited, so endSearch() is called directly. Escape in an empty
        // field is left to the field.
        m_field->clear();
        endSearch();
        return true;
    }
    if (key->key() == Qt::Key_Down) {
        m_host.focusResults();
        return true;
    }
    return false;
}

// ---- Choices ----------------------------------------------------------------------------------------------

void QuickSearchController::onChooseName(const QString& identifier, const QString& name)
{
    // The name is passed without added wildcards, so a name with no "*" at either end is searched
    // with "equals".
    m_field->setText(name);
    runSearchForTag(identifier, name);
}

void QuickSearchController::onChooseQuickSearch(const QString& identifier)
{
    if (identifier == qt(Names::QuickSearch)) {
        runSearch(QString());
        return;
    }
    QString value = m_field->text();
    const auto wild = [](QChar c) { return c == QLatin1Char('*') || c == QLatin1Char('%'); };
    // A text without a wildcard at either end is widened: "inv" becomes "*inv*" and is searched as
    // "contains". "inv*" stays as it is and becomes "startswith".
    if (value.isEmpty() || (!wild(value.front()) && !wild(value.back())))
        value = QLatin1Char('*') + value + QLatin1Char('*');
    runSearchForTag(identifier, value);
}

void QuickSearchController::onChooseTag(const QString& tagName)
{
    // The empty value tells runSearchForTag to open the search for completion and not to run it.
    runSearchForTag(tagName, QString());
}

void QuickSearchController::runSearchForTag(const QString& tagName, const QString& value)
{
    closePopover();
    auto search = DavClient::SavedSearch::create();
    Gui::OCPropertyDefPtr tag;
    const Gui::PropertyDefArray tags = m_server ? m_server->allMetaTags() : Gui::PropertyDefArray();
    for (const auto& candidate : tags.items()) {
        if (!candidate || candidate->isGroup())
            continue;
        // Either name may match, because the tag entries pass a display name and the other choices
        // a property name. The first match in the server's order wins.
        if (Gui::OCUtils::isStringCaseInsensitiveLikeString(candidate->displayName(), tagName) ||
            Gui::OCUtils::isStringCaseInsensitiveLikeString(candidate->tagName(), tagName)) {
            tag = candidate;
            break;
        }
    }
    // The name and content properties are the server's own, searchable whether or not its tag files define
    // them as tags: the choices the popover offers for them always run.
    const bool builtIn = tagName == qt(Names::FileName) || tagName == qt(Names::FolderName) ||
                         tagName == qt(Names::DisplayName) || tagName == qt(Names::ContentSearch);
    // Past this test an empty value implies that a tag was found, which the metaTagDef() call
    // below relies on. A built-in property without a tag gets through with a value alone.
    if (!tag && !(builtIn && !value.isEmpty())) {
        if (m_services.alerts) {
            Platform::AlertRequest request;
            request.title = QStringLiteral("VelLox");
            request.message = tr("The name tag cannot be found");
            request.buttons = {tr("OK")};
            request.objectName = QStringLiteral("tagNotFoundAlert");
            m_services.alerts->run(request);
        }
        return;
    }
    // The criterion takes the tag's own name, which can differ from the display name that was
    // chosen.
    const std::string name = (tag ? tag->tagName() : tagName).toStdString();
    if (value.isEmpty()) {
        search->addCriteria(name, DavClient::SearchCriteriaDataFactory::create(tag->metaTagDef()));
        m_field->clear();
        m_host.onNewSearch(search);
        return;
    }
    if (tagName == qt(Names::ContentSearch)) {
        // Taken from the field and not from value, which may carry added "*" at its ends. It has
        // to be read before the field is cleared below.
        const QString words = m_field->text().replace(QLatin1Char('*'), QLatin1Char(' '));
        search->addCriteria(
            name, DavClient::ContentSearchCriteriaData::create(
                      DavClient::SearchConditionFactory::create("content-all"), words.toStdString()));
    } else {
        const bool starts = value.startsWith(QLatin1Char('*'));
        // The length test keeps a lone "*" from counting as both ends: it gives "endswith" with an
        // empty text. "*inv*" gives "contains" with "inv", and "inv*" gives "startswith" with
        // "inv".
        const bool ends = value.size() > 1 && value.endsWith(QLatin1Char('*'));
        std::string condition = "equals";
        QString text = value;
        if (starts && ends) {
            condition = "contains";
            text = value.mid(1, value.size() - 2);
        } else if (starts) {
            condition = "endswith";
            text = value.mid(1);
        } else if (ends) {
            condition = "startswith";
            text = value.left(value.size() - 1);
        }
        search->addCriteria(name,
                            DavClient::StringSearchCriteriaData::create(
                                DavClient::SearchConditionFactory::create(condition), text.toStdString()));
    }
    // Emptying the field this way does not emit textEdited, so onClearSearch() is not called just
    // before the new search is handed over.
    m_field->clear();
    m_host.onSearch(search);
}

} // namespace VelLox::App
