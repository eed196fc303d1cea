#pragma once

// Every place of the main window and the version history window where a user finds a command, and the
// items found there now: menu bar, toolbar, the toolbar's drop-down menus, the object context menu, the
// sidebar rows' menus with their submenus, the tab bar's menu, the keys that have no menu item, the
// version history window's buttons and its list's context menu. An item is found as the user meets it:
// validated as its menu or bar validates it, and triggered as a click or a key triggers it.

#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/configmenus/QuickSearchController.h"
#include "app/history/HistoryDialog.h"
#include "app/shell/ClientController.h"
#include "app/shell/ClientToolBarController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/widgets/HistoryDialogDoubleButton.h"
#include "guilib/widgets/ImageToolbarItem.h"
#include "guilib/widgets/ValidatableToolbarItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace VelLox::App::Test {

enum class Scope { MenuBar, Toolbar, ToolbarMenus, Context, Sidebar, TabBar, Keys, History, VersionList };

inline const char* scopeName(Scope scope)
{
    static const char* names[] = {"menu bar",     "toolbar", "toolbar drop-down menu", "context menu",
                                  "sidebar menu", "tab bar menu", "key", "version history window",
                                  "version list context menu"};
    return names[int(scope)];
}

// The text a menu shows for an item's text: "&&" is one "&", a single "&" marks the mnemonic.
inline QString shownText(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// One item as the user meets it.
struct SweepItem
{
    std::function<bool()> enabled;
    std::function<void()> trigger;
};

class SweepItems
{
public:
    explicit SweepItems(ClientController& window) : m_window(window) {}

    // The version history window whose buttons and list the History scopes read.
    void setHistory(HistoryDialog* history) { m_history = history; }

    // Every text an item of the places read so far shows, with where it stands: enabled or not, submenu
    // titles and tool tips too.
    QStringList texts;

    // The items of a place as the user sees them now, by a name that stays the same from one selection to
    // the next where the command does.
    std::map<QString, SweepItem> collect(Scope scope)
    {
        std::map<QString, SweepItem> found;
        switch (scope) {
        case Scope::MenuBar:
            for (QAction* top : m_window.menuBar()->actions())
                if (top->menu())
                    addMenu(found, top->menu(), {}, true);
            break;
        case Scope::Toolbar:
            collectToolbar(found);
            break;
        case Scope::ToolbarMenus:
            collectToolbarMenus(found);
            break;
        case Scope::Context:
            if (auto* pane = this->pane())
                addListMenu(found, m_contextMenu, *pane);
            break;
        case Scope::Sidebar:
            collectSidebar(found);
            break;
        case Scope::TabBar:
            collectTabBar(found);
            break;
        case Scope::Keys:
            collectKeys(found);
            break;
        case Scope::History:
            collectHistory(found);
            break;
        case Scope::VersionList:
            if (m_history)
                addListMenu(found, m_versionMenu, m_history->viewPaneController());
            break;
        }
        return found;
    }

    // The key of an item found under a prefix: the action's name, else its shown text.
    static QString keyOf(const QAction* action)
    {
        return action->objectName().isEmpty() ? shownText(action->text()) : action->objectName();
    }

private:
    ViewPaneController* pane() const
    {
        auto* tab = m_window.selectedTab();
        return tab ? tab->contentViewController() : nullptr;
    }

    void note(const QString& text, const QString& toolTip = {})
    {
        texts << shownText(text);
        if (!toolTip.isEmpty())
            texts << toolTip;
    }

    static void add(std::map<QString, SweepItem>& found, QString key, SweepItem item)
    {
        while (found.count(key))
            key += QLatin1Char('+');
        found[key] = std::move(item);
    }

    static SweepItem actionItem(QAction* action)
    {
        QPointer<QAction> held = action;
        return {[held] { return held && held->isEnabled() && held->isVisible(); },
                [held] {
                    if (held)
                        held->trigger();
                }};
    }

    // The menu a right click on a list's selected row opens.
    void addListMenu(std::map<QString, SweepItem>& found, std::unique_ptr<QMenu>& menu, ViewPaneController& list)
    {
        menu = std::make_unique<QMenu>();
        const auto selected = list.contentPane()->selectionModel()->selectedRows();
        list.menuNeedsUpdate(menu.get(), selected.isEmpty() ? QModelIndex() : selected.first());
        addMenu(found, menu.get(), {}, true);
    }

    // A menu and its submenus, opened as the user opens them; `prefix` names the submenus passed.
    void addMenu(std::map<QString, SweepItem>& found, QMenu* menu, const QString& prefix, bool open)
    {
        if (open)
            Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            note(action->text(), action->toolTip() == shownText(action->text()) ? QString() : action->toolTip());
            if (action->menu()) {
                addMenu(found, action->menu(), prefix + shownText(action->text()) + QStringLiteral(" > "), true);
                continue;
            }
            add(found, prefix + keyOf(action), actionItem(action));
        }
    }

    void collectToolbar(std::map<QString, SweepItem>& found)
    {
        m_window.toolbar().validateVisibleItems();
        QToolBar* bar = m_window.toolbar().toolbar();
        for (QAction* action : bar->actions()) {
            auto* item = qobject_cast<Gui::ValidatableToolbarItem*>(action);
            if (!item || !action->isVisible())
                continue;
            note(action->text(), action->toolTip());
            if (item->identifier() == QLatin1String("back")) {
                for (const char* name : {"backButton", "forwardButton"})
                    if (auto* button = bar->findChild<QToolButton*>(QLatin1String(name)))
                        add(found, QString::fromLatin1(name), buttonItem(button));
                continue;
            }
            if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(action))
                add(found, item->identifier(), buttonItem(image->button()));
            else
                add(found, item->identifier(), actionItem(action));
        }
    }

    static SweepItem buttonItem(QAbstractButton* button)
    {
        QPointer<QAbstractButton> held = button;
        return {[held] { return held && held->isEnabled() && held->isVisible(); },
                [held] {
                    if (held)
                        held->click();
                }};
    }

    // The menu a toolbar button pops up (Compare, Paste, Copy Link) is filled at its click, so each entry is
    // found again by its text in the menu that button opens; Back and Forward hold the places passed.
    void collectToolbarMenus(std::map<QString, SweepItem>& found)
    {
        m_window.toolbar().validateVisibleItems();
        QToolBar* bar = m_window.toolbar().toolbar();
        for (const char* name : {"compare", "paste", "copyLink"}) {
            const QString identifier = QString::fromLatin1(name);
            auto* image = qobject_cast<Gui::ImageToolbarItem*>(m_window.toolbar().item(identifier));
            if (!image || !image->isVisible() || !image->button()->isEnabled())
                continue;
            QMenu* menu = openDropDown(identifier);
            if (!menu)
                continue;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible())
                    continue;
                note(action->text());
                const QString text = shownText(action->text());
                add(found, identifier + QStringLiteral(" > ") + text,
                    {[this, identifier, text] {
                         QAction* entry = dropDownEntry(identifier, text);
                         const bool enabled = entry && entry->isEnabled();
                         closeDropDown();
                         return enabled;
                     },
                     [this, identifier, text] {
                         if (QAction* entry = dropDownEntry(identifier, text)) {
                             entry->trigger();
                             closeDropDown();
                         }
                     }});
            }
            closeDropDown();
        }
        for (const char* name : {"backHistoryMenu", "forwardHistoryMenu"}) {
            auto* menu = bar->findChild<QMenu*>(QLatin1String(name));
            if (!menu)
                continue;
            Q_EMIT menu->aboutToShow();
            int place = 0;
            for (QAction* action : menu->actions()) {
                note(action->text());
                // By place: the names passed repeat.
                add(found, QString::fromLatin1(name) + QStringLiteral(" > %1").arg(++place), actionItem(action));
            }
        }
    }
    QMenu* openDropDown(const QString& identifier)
    {
        auto* image = qobject_cast<Gui::ImageToolbarItem*>(m_window.toolbar().item(identifier));
        if (!image || !image->button()->isEnabled())
            return nullptr;
        image->button()->click();
        QCoreApplication::sendPostedEvents();
        auto* menu = m_window.toolbar().toolbar()->findChild<QMenu*>(QStringLiteral("dropDownMenu"));
        return menu && menu->isVisible() ? menu : nullptr;
    }
    QAction* dropDownEntry(const QString& identifier, const QString& text)
    {
        if (QMenu* menu = openDropDown(identifier))
            for (QAction* action : menu->actions())
                if (shownText(action->text()) == text)
                    return action;
        return nullptr;
    }
    void closeDropDown()
    {
        if (auto* menu = m_window.toolbar().toolbar()->findChild<QMenu*>(QStringLiteral("dropDownMenu")))
            menu->hide();
    }

    void collectSidebar(std::map<QString, SweepItem>& found)
    {
        m_sidebarMenus.clear();
        auto* tab = m_window.selectedTab();
        if (!tab)
            return;
        auto* model = tab->sidePanelModel();
        for (int s = 0; s < model->rowCount({}); ++s) {
            const QModelIndex section = model->index(s, 0);
            for (int r = 0; r < model->rowCount(section); ++r) {
                auto menu = std::make_unique<QMenu>();
                tab->updateSidebarMenu(menu.get(), model->index(r, 0, section));
                const QString row = model->index(r, 0, section).data().toString();
                addMenu(found, menu.get(), row + QStringLiteral(": "), false);
                m_sidebarMenus.push_back(std::move(menu));
            }
        }
    }

    // The tab bar's menu of each tab, opened as a right click opens it; it goes when it closes, so each
    // entry is found again in the menu opened anew.
    QMenu* openTabMenu(int tab)
    {
        QTabBar* bar = m_window.tabBar();
        if (tab >= bar->count())
            return nullptr;
        const auto before = m_window.findChildren<QMenu*>(QStringLiteral("tabContextMenu"));
        Q_EMIT bar->customContextMenuRequested(bar->tabRect(tab).center());
        for (QMenu* menu : m_window.findChildren<QMenu*>(QStringLiteral("tabContextMenu")))
            if (!before.contains(menu))
                return menu;
        return nullptr;
    }
    void collectTabBar(std::map<QString, SweepItem>& found)
    {
        for (int tab = 0; tab < m_window.tabBar()->count(); ++tab) {
            QMenu* menu = openTabMenu(tab);
            if (!menu)
                continue;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible())
                    continue;
                note(action->text());
                const QString text = shownText(action->text());
                const auto entry = [this, tab, text](const std::function<void(QAction*)>& use) {
                    QMenu* opened = openTabMenu(tab);
                    if (!opened)
                        return;
                    for (QAction* action : opened->actions())
                        if (shownText(action->text()) == text) {
                            use(action);
                            break;
                        }
                    opened->close();
                };
                add(found, QStringLiteral("tab %1 > ").arg(tab + 1) + text,
                    {[entry] {
                         bool enabled = false;
                         entry([&](QAction* action) { enabled = action->isEnabled(); });
                         return enabled;
                     },
                     [entry] { entry([](QAction* action) { action->trigger(); }); }});
            }
            menu->close();
        }
    }

    // The keys the content list and the window answer that no menu item holds, sent where the keyboard
    // input goes: to the list with the focus.
    void collectKeys(std::map<QString, SweepItem>& found)
    {
        auto* pane = this->pane();
        if (!pane)
            return;
        const QPointer<ContentOutlineView> list = pane->contentPane();
        const auto key = [&](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             std::function<bool()> applies) {
            add(found, QString::fromLatin1(name),
                {std::move(applies), [this, list, key, modifiers] {
                     if (!list)
                         return;
                     // Through the window, as the keyboard's keys come: the window's own shortcuts (Ctrl+F)
                     // are met before the list with the focus.
                     m_window.activateWindow();
                     list->setFocus(Qt::OtherFocusReason);
                     QTest::keyClick(m_window.windowHandle(), key, modifiers);
                 }});
        };
        const auto selection = [list] {
            return list && list->selectionModel()->hasSelection();
        };
        const auto always = [] { return true; };
        // Up a level leaves a folder below the server's top folders and the user's trash.
        const auto below = [pane] {
            const auto source = pane->dataSource();
            const auto root = source ? source->rootDavObject() : nullptr;
            const auto trash = pane->davClient() ? pane->davClient()->trashFolder() : nullptr;
            return root && root->parent() && root->parent()->parent() && !source->isSearch() &&
                   !(trash && root->path() == trash->path());
        };
        key("Space", Qt::Key_Space, Qt::NoModifier, always);
        key("Return", Qt::Key_Return, Qt::NoModifier, selection);
        key("Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, selection);
        key("Backspace", Qt::Key_Backspace, Qt::NoModifier, below);
        key("Alt+Up", Qt::Key_Up, Qt::AltModifier, below);
        key("Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, below);
        key("Ctrl+A", Qt::Key_A, Qt::ControlModifier, [list] {
            return list && list->model()->rowCount({}) > 0 &&
                   list->selectionModel()->selectedRows().size() < list->model()->rowCount({});
        });
        key("Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, selection);
        key("Ctrl+I", Qt::Key_I, Qt::ControlModifier, always);
        key("Ctrl+F", Qt::Key_F, Qt::ControlModifier, [this] {
            QLineEdit* field = m_window.configMenus().quickSearch().searchField();
            return field && field->isEnabled();
        });
    }

    void collectHistory(std::map<QString, SweepItem>& found)
    {
        if (!m_history)
            return;
        for (auto* button : m_history->window()->findChildren<QAbstractButton*>()) {
            QString key = button->objectName();
            // A part of a two-part button goes by the button and its own tip ("printSegmented/Print Special").
            for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
                if (qobject_cast<Gui::HistoryDialogDoubleButton*>(up)) {
                    key = up->objectName() + QLatin1Char('/') +
                          (button->accessibleName().isEmpty() ? button->toolTip() : button->accessibleName());
                    break;
                }
            if (key.isEmpty() || !button->isVisible())
                continue;
            note(button->text(), button->toolTip());
            add(found, key, buttonItem(button));
        }
    }

    ClientController& m_window;
    HistoryDialog* m_history = nullptr;
    std::unique_ptr<QMenu> m_contextMenu;
    std::unique_ptr<QMenu> m_versionMenu;
    std::vector<std::unique_ptr<QMenu>> m_sidebarMenus;
};

} // namespace VelLox::App::Test
