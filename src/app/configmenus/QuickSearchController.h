#pragma once

#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <memory>

class QLineEdit;
class QMenu;

namespace VelLox::DavClient {
class SavedSearch;
}

namespace VelLox::Gui {
class GuiDavClient;
class HiliteButton;
class ScrollablePopoverViewController;
class SingleTaskProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// What the quick-search field asks of the main window.
class QuickSearchHost
{
public:
    virtual ~QuickSearchHost() = default;
    virtual Gui::GuiDavClient* quickSearchServer() const = 0;
    virtual Gui::GuiDavFolderPtr currentFolder() const = 0;
    // Runs the search in a tab.
    virtual void onSearch(const std::shared_ptr<DavClient::SavedSearch>& search) = 0;
    // Shows the search for completion without running it.
    virtual void onNewSearch(const std::shared_ptr<DavClient::SavedSearch>& search) = 0;
    virtual void onQuickSearch(const QString& text) = 0;
    virtual void onClearSearch() = 0;
    virtual void onNewQuery() = 0;
    // Down in the field with no list open: the keys go to the list of what the tab shows.
    virtual void focusResults() {}
    // Whether names beginning with "." are left out, as the folder listings leave them out.
    virtual bool adminFoldersHidden() const { return true; }
};

// The result list under the quick-search field: a popup that hands the typing to the field, so it goes on
// while the list is open. Down and Up move the keys through its entries (Up from the first one gives them
// back to the field), Return chooses the entry they reached, Escape closes it. The entries never take the
// focus: every key comes here.
class QuickSearchPopover : public QFrame
{
    Q_OBJECT

public:
    QuickSearchPopover(QLineEdit* field, QWidget* parent);
    Gui::ScrollablePopoverViewController* list() const { return m_list; }
    // The entries in their order on screen.
    QList<Gui::HiliteButton*> entries() const;
    // The entry the keys have reached, -1 while they are in the field.
    int currentEntry() const;

Q_SIGNALS:
    void escaped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Marks the entry at `index` as the keys' one, or none for -1 (the keys are back in the field).
    void moveTo(const QList<Gui::HiliteButton*>& entries, int index);

    QPointer<QLineEdit> m_field;
    QPointer<Gui::HiliteButton> m_current;
    Gui::ScrollablePopoverViewController* m_list = nullptr;
};

// The toolbar's quick-search field: from the third character it asks the server's "$simplesearch$"
// report for matching documents and folders below the current folder and lists them, with matching tags
// and ready-made choices, in a popover. Lookups never overlap and always end with the latest text. Choosing
// an entry builds a saved search for the main window; Return runs a plain quick search. Main thread.
class QuickSearchController : public QObject
{
    Q_OBJECT

public:
    static constexpr int PopoverWidth = 340;
    static constexpr const char* ReportName = "$simplesearch$";
    // The tag part of the list stops after about this many rows.
    static constexpr int MostRows = 19;
    // Recent quick searches the field's menu keeps.
    static constexpr int MostRecents = 10;

    QuickSearchController(const Platform::Services& services, QuickSearchHost& host,
                          QObject* parent = nullptr);
    ~QuickSearchController() override;

    QLineEdit* searchField() const { return m_field; }
    QMenu* searchMenu() const { return m_menu; }
    QuickSearchPopover* popover() const { return m_popover; }

    // Moves the field to the selected server: any lookup of the previous one is forgotten, and the menu
    // follows that server's saved searches.
    void setSelectedServer(Gui::GuiDavClient* server);
    void setupSearchFieldMenu();
    // The texts of the last quick searches, newest first; kept while the window lasts.
    const QStringList& recentSearches() const { return m_recents; }
    void clearRecentSearches();

    // The field's action: typing (`typed`) or a repeated lookup.
    void onSearch(bool typed);
    // Return in the field.
    void onReturn();
    void runSearch(const QString& text);
    void setQuickSearch(const QString& text);

    void onDataReturned(const QString& answer);
    void onError();
    void closePopover();

    void onChooseName(const QString& identifier, const QString& name);
    void onChooseQuickSearch(const QString& identifier);
    void onChooseTag(const QString& tagName);
    void runSearchForTag(const QString& tagName, const QString& value);

    // The text of the lookup in progress; empty when none runs.
    const QString& pattern() const { return m_pattern; }
    int lookupsStarted() const { return m_lookups; }
    // The report's parameters for a lookup of `text` below `folderPath`.
    static std::vector<std::pair<std::string, std::string>> lookupParameters(const QString& folderPath,
                                                                             const QString& text);
    // Whether the text from its third character to its next-to-last holds a wildcard.
    static bool hasInnerWildcard(const QString& text);

Q_SIGNALS:
    // A saved search of the selected server was added, removed or changed.
    void savedSearchesChanged();

private:
    void startLookup();
    void addRecentSearch(const QString& text);
    void showPopover();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The field was cleared: the list closes and the window lets go of the search.
    void endSearch();
    void addTags(int count);

    Platform::Services m_services;
    QuickSearchHost& m_host;
    QPointer<Gui::GuiDavClient> m_server;
    QLineEdit* m_field = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<QuickSearchPopover> m_popover;
    QPointer<Gui::GuiDavClient> m_popoverClient;
    QStringList m_sortedTagnames;
    std::shared_ptr<Gui::SingleTaskProcessor> m_lookup;
    QString m_pattern;
    // Whether an answer still shows the list: typing wants it; Return, a choice and Escape are done with it.
    bool m_listWanted = false;
    int m_lookups = 0;
    boost::signals2::scoped_connection m_searchChangeListener;
    QStringList m_recents;
};

} // namespace VelLox::App
