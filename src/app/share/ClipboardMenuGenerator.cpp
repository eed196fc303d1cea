/*
 * Turns the clipboard preference into menu entries that copy a link. The constructor reads the
 * preference once; choices() splits it into single scope and path pairs, titleOf() names them and
 * addOptionsToMenu() adds an entry or a format submenu for each. An entry keeps its own copy of
 * the options and of the controller source, so it does not need the generator once the menu is
 * built.
 */
#include "app/share/ClipboardMenuGenerator.h"

#include "app/share/GuiAction_copyUrl.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/MenuItems.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <bit>

namespace VelLox::Gui {

namespace {

// Only the low eight bits of an option value are counted; anything set above them does not make a
// further choice.
constexpr std::uint64_t s_countedBits = 0xff;

int bitsOf(std::uint64_t value)
{
    return std::popcount(value & s_countedBits);
}

} // namespace

// The QPointer turns null when the controller is deleted, so an entry chosen after that does
// nothing.
ClipboardMenuGenerator::ClipboardMenuGenerator(GuiActionController* controller)
    : ClipboardMenuGenerator(
          ControllerSource([held = QPointer<GuiActionController>(controller)] { return held.data(); }))
{
}

// The counts read m_options, which works because it is declared before them and so is initialised
// first.
ClipboardMenuGenerator::ClipboardMenuGenerator(ControllerSource source)
    : m_options(PreferenceController::clipboardOptions()), m_scopeCount(bitsOf(m_options.scope())),
      m_pathCount(bitsOf(m_options.pathType())), m_controller(std::move(source))
{
}

QList<ClipboardOptions> ClipboardMenuGenerator::choices() const
{
    QList<ClipboardOptions> out;
    for (const std::uint64_t scope : {ClipboardOptions::ScopeUniversal, ClipboardOptions::ScopeLocal}) {
        if (!(m_options.scope() & scope))
            continue;
        for (const std::uint64_t path : {ClipboardOptions::PathTypeID, ClipboardOptions::PathTypePath}) {
            if (!(m_options.pathType() & path))
                continue;
            // Copies the whole preference and narrows only scope and path, so the format and the
            // ask-for-format setting go along with each choice. Both scopes with the ID form alone
            // give two choices.
            ClipboardOptions choice = m_options;
            choice.setScope(scope);
            choice.setPathType(path);
            out << choice;
        }
    }
    return out;
}

QString ClipboardMenuGenerator::titleOf(const ClipboardOptions& choice) const
{
    QString title;
    // A part is named only if it varies: two scopes and one path form give "Universal" and
    // "x-vellox", without "ID".
    if (m_scopeCount >= 2)
        title = (choice.scope() & ClipboardOptions::ScopeUniversal) ? QStringLiteral("Universal")
                                                                    : QStringLiteral("x-vellox");
    if (m_pathCount > 1) {
        if (!title.isEmpty())
            title += QStringLiteral(" - ");
        title += (choice.pathType() & ClipboardOptions::PathTypeID) ? QStringLiteral("ID")
                                                                    : QStringLiteral("Path");
    }
    return title;
}

void ClipboardMenuGenerator::copy(const ClipboardOptions& options) const
{
    if (GuiActionController* controller = m_controller ? m_controller() : nullptr)
        GuiAction_copyUrl::createWithController(controller, options)->invoke();
}

void ClipboardMenuGenerator::makeLink() const
{
    copy(m_options);
}

void ClipboardMenuGenerator::addFormatMenuItems(const ClipboardOptions& options, QMenu* menu) const
{
    const struct
    {
        std::uint64_t bit;
        const char* title;
    } formats[] = {{ClipboardOptions::FormatRTF, "Rich Text"},
                   {ClipboardOptions::FormatHTML, "HTML"},
                   {ClipboardOptions::FormatURL, "Simple"}};
    for (const auto& format : formats) {
        if (!(options.format() & format.bit))
            continue;
        // Each entry stands for exactly one format, whatever else the options allow.
        ClipboardOptions single = options;
        single.setFormat(format.bit);
        QAction* entry = menu->addAction(QString::fromLatin1(format.title));
        entry->setObjectName(QStringLiteral("copyLinkFormat%1").arg(format.bit));
        // The source is copied into the lambda, because capturing the member would capture this,
        // and the generator may be gone when the entry is chosen.
        const ControllerSource source = m_controller;
        MenuItems::connect(entry, QCoreApplication::instance(), [source, single] {
            if (GuiActionController* controller = source ? source() : nullptr)
                GuiAction_copyUrl::createWithController(controller, single)->invoke();
        });
    }
}

void ClipboardMenuGenerator::addOptionsToMenu(const ClipboardOptions& options, const QString& title,
                                              QMenu* menu) const
{
    // With a single format there is nothing to ask, so the entry copies at once even if the user
    // wants to be asked.
    if (options.askForFormat() && bitsOf(options.format()) > 1) {
        QMenu* formats = menu->addMenu(title);
        formats->setObjectName(QStringLiteral("copyLinkFormats"));
        addFormatMenuItems(options, formats);
        return;
    }
    QAction* entry = menu->addAction(title);
    entry->setObjectName(QStringLiteral("copyLinkChoice"));
    const ControllerSource source = m_controller;
    // After the menu's own event; the menu may be rebuilt by then.
    MenuItems::connect(entry, QCoreApplication::instance(), [source, options] {
        if (GuiActionController* controller = source ? source() : nullptr)
            GuiAction_copyUrl::createWithController(controller, options)->invoke();
    });
}

void ClipboardMenuGenerator::addChoices(const QList<ClipboardOptions>& choices, QMenu* menu) const
{
    for (const ClipboardOptions& choice : choices)
        addOptionsToMenu(choice, titleOf(choice), menu);
}

void ClipboardMenuGenerator::generateSubMenu(QMenu* menu) const
{
    const QList<ClipboardOptions> all = choices();
    if (all.isEmpty())
        return;
    // The controller is asked now only to enable or grey the entry; the entry fetches it again
    // when chosen.
    GuiActionController* controller = m_controller ? m_controller() : nullptr;
    const bool usable = controller && GuiAction_copyUrl::createWithController(controller, m_options)->can();
    if (all.size() == 1) {
        addOptionsToMenu(m_options, menuTitle(), menu);
        // The last action is the one addOptionsToMenu() has just added, be it a plain entry or the
        // format submenu.
        menu->actions().constLast()->setEnabled(usable);
        return;
    }
    QMenu* sub = menu->addMenu(menuTitle());
    sub->setObjectName(QStringLiteral("copyLinkMenu"));
    sub->menuAction()->setEnabled(usable);
    addChoices(all, sub);
}

void ClipboardMenuGenerator::updateMenuItem(QAction* item) const
{
    if (!item)
        return;
    const QList<ClipboardOptions> all = choices();
    if (all.isEmpty())
        return;
    // Kept until the new menu is in place, then freed with deleteLater(), since this may run while
    // the old menu is still handling an event.
    QMenu* old = item->menu();
    item->setText(menuTitle());
    // The item's menu lives as long as the menu holding the item.
    auto* sub = new QMenu(qobject_cast<QWidget*>(item->parent()));
    sub->setObjectName(QStringLiteral("copyLinkMenu"));
    if (all.size() > 1)
        addChoices(all, sub);
    else if (m_options.askForFormat() && bitsOf(m_options.format()) > 1)
        addFormatMenuItems(m_options, sub);
    // An empty submenu would keep the item from acting as a plain command, so it is dropped. This
    // is the case of one choice with no format to ask for.
    if (sub->isEmpty()) {
        delete sub;
        item->setMenu(static_cast<QMenu*>(nullptr));
    } else {
        item->setMenu(sub);
    }
    if (old)
        old->deleteLater();
}

bool ClipboardMenuGenerator::toolbarAction(QMenu* menu) const
{
    const QList<ClipboardOptions> all = choices();
    // No choice at all also lands here and copies with the preference as it stands.
    if (all.size() < 2) {
        makeLink();
        return false;
    }
    addChoices(all, menu);
    return true;
}

} // namespace VelLox::Gui
