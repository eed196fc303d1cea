#pragma once

#include "platform/Services.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace VelLox::Gui {

class ClientExtensionTransfers;
class GuiAction_clientExtension;
class GuiActionController;

// The client extensions of the open connection, from which the add-ins menu and the browser's context menus
// take their entries. Main thread.
class ClientExtensionFactory
{
public:
    using Extension = std::shared_ptr<GuiAction_clientExtension>;

    explicit ClientExtensionFactory(const Platform::Services& services);
    ~ClientExtensionFactory();

    // Whether a document of "Client Extensions/" is a definition: its name, lower-cased, ends in
    // "vlextension.xml".
    static bool isDefinitionName(const QString& name);
    // Replaces the list with the definitions among the working copies of the folder's documents, in the
    // folder's order; a definition that does not parse is left out.
    void reload(const QStringList& documentPaths);
    void clear() { m_extensions.clear(); }

    QList<Extension> extensions() const { return m_extensions; }
    QList<Extension> addIns() const;
    // The extensions offered for the controller's selection, bound to it.
    QList<Extension> visibleFor(GuiActionController* controller) const;
    // A menu item's text: "&" doubled, so that a server-given title shows as written.
    static QString menuText(const QString& title);
    // The submenu path of a context-menu entry and its own item text: "Tools/Convert/To PDF" gives
    // {"Tools", "Convert"} and "To PDF".
    static QStringList submenuPath(const QString& title);
    static QString itemTitle(const QString& title);

    // The transfers the extensions made from now on use; by default the factory's own, on the client's
    // transfer processors.
    void setTransfers(ClientExtensionTransfers* transfers) { m_transfers = transfers; }
    // The main window's answer to whether a document may be created where the controller has its focus: an
    // extension that is not read-only is enabled only then.
    void setCanCreateDocument(std::function<bool(GuiActionController*)> canCreateDocument);
    ClientExtensionTransfers* transfers() const { return m_transfers; }

private:
    void bindCanCreateDocument(GuiAction_clientExtension& extension) const;
    Platform::Services m_services;
    std::unique_ptr<ClientExtensionTransfers> m_ownTransfers;
    ClientExtensionTransfers* m_transfers = nullptr;
    std::function<bool(GuiActionController*)> m_canCreateDocument;
    QList<Extension> m_extensions;
};

} // namespace VelLox::Gui
