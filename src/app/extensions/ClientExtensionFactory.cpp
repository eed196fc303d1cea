/*
 * Keeps the loaded add-in definitions as shared extension objects and hands them out for menus. A
 * reload builds them from file paths, giving each one the current transfers and the current
 * create-document check before its file is read. Menus then ask for the add-ins or for what is
 * visible under a controller, and the static helpers cut a slash-separated title into submenus and
 * item text.
 */
#include "app/extensions/ClientExtensionFactory.h"

#include "app/extensions/ClientExtensionProcessorTransfers.h"
#include "app/extensions/GuiAction_clientExtension.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QFileInfo>

namespace VelLox::Gui {

// The raw pointer is read from the owning one, so m_ownTransfers must stay declared before
// m_transfers.
ClientExtensionFactory::ClientExtensionFactory(const Platform::Services& services)
    : m_services(services), m_ownTransfers(std::make_unique<ClientExtensionProcessorTransfers>()),
      m_transfers(m_ownTransfers.get())
{
}

ClientExtensionFactory::~ClientExtensionFactory() = default;

bool ClientExtensionFactory::isDefinitionName(const QString& name)
{
    return name.toLower().endsWith(QLatin1String("vlextension.xml"));
}

void ClientExtensionFactory::reload(const QStringList& documentPaths)
{
    m_extensions.clear();
    for (const QString& path : documentPaths) {
        if (!isDefinitionName(QFileInfo(path).fileName()))
            continue;
        auto extension = GuiAction_clientExtension::create(m_services);
        extension->setTransfers(m_transfers);
        bindCanCreateDocument(*extension);
        if (extension->loadFromFile(path))
            m_extensions << extension;
    }
}

void ClientExtensionFactory::setCanCreateDocument(std::function<bool(GuiActionController*)> canCreateDocument)
{
    // Extensions already loaded are bound again, so this may be called before or after a reload.
    m_canCreateDocument = std::move(canCreateDocument);
    for (const Extension& extension : m_extensions)
        bindCanCreateDocument(*extension);
}

void ClientExtensionFactory::bindCanCreateDocument(GuiAction_clientExtension& extension) const
{
    // An empty function is passed on as empty; wrapped in the lambda below it would throw when
    // called.
    if (!m_canCreateDocument) {
        extension.setCanCreateDocument({});
        return;
    }
    // Asked for the controller the extension is bound to at that moment (each menu binds its own).
    extension.setCanCreateDocument(
        [can = m_canCreateDocument, bound = &extension] { return can(bound->controller()); });
}

QList<ClientExtensionFactory::Extension> ClientExtensionFactory::addIns() const
{
    QList<Extension> result;
    for (const Extension& extension : m_extensions)
        if (extension->isAddIn())
            result << extension;
    return result;
}

QList<ClientExtensionFactory::Extension>
ClientExtensionFactory::visibleFor(GuiActionController* controller) const
{
    QList<Extension> result;
    for (const Extension& extension : m_extensions) {
        // The extension objects are shared, so this call also rebinds those in lists returned
        // earlier, and hidden ones too.
        extension->setController(controller);
        if (extension->isVisible())
            result << extension;
    }
    return result;
}

QString ClientExtensionFactory::menuText(const QString& title)
{
    return Gui::VelloxUtils::escapeMnemonic(title);
}

QStringList ClientExtensionFactory::submenuPath(const QString& title)
{
    QStringList parts = title.split(QLatin1Char('/'));
    // Splitting yields at least one part even for an empty title, so there is a last one to
    // remove.
    parts.removeLast();
    return parts;
}

QString ClientExtensionFactory::itemTitle(const QString& title)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole title.
    return title.mid(title.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace VelLox::Gui
