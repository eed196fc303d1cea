/*
 * Builds a fixed set of tag definitions and a client that carries them without asking a server for
 * them. The fixture's constructor puts the notification center into the test services, makes the
 * client from those services, and then hands the definitions straight to the inner client.
 */
#include "TagTestConnection.h"

#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"

namespace VelLox::Gui::TagTest {

namespace {

using namespace Properties;

PropertyDefList definitions()
{
    auto status = PickListType::createSingle();
    status->addValue("o", "Open", "", true);
    status->addValue("r", "In review", "", true);
    status->addValue("c", "Closed", "", false);
    // The default is named by its shown title, not by its real value "o".
    status->setDefaultSelection("Open");
    const PropertyTypePtr text = StringPropertyType::create();
    PropertyDefList list;
    // Fills in the arguments that are the same for each tag here. The tooltip is derived from the
    // name, so Client gets "Client tip".
    auto add = [&](const std::string& tag, const std::string& name, const PropertyTypePtr& type,
                   bool editable, bool folder, const std::string& groups, int occurrence, int lines) {
        list.push_back(std::make_shared<PropertyDef>(tag, name, type, editable, true, true, true, folder,
                                                     groups, name + " tip", "", occurrence, lines, 0, "",
                                                     false));
    };
    add("VELLOX:/Client", "Client", text, true, true, "", 1, 1);
    add("VELLOX:/Status", "Status", status, true, false, "", 1, 1);
    add("VELLOX:/Due", "Due", DatePropertyType::create(), true, false, "", 1, 1);
    add("VELLOX:/Notes", "Notes", text, true, false, "", 1, 4);
    add("VELLOX:/Count", "Count", IntegerPropertyType::create(1, 10), true, false, "", 1, 1);
    add("VELLOX:/Keyword", "Keyword", text, true, false, "", -1, 1);
    add("VELLOX:/Owner", "Owner", UserNamePropertyType::create(), true, false, "", 1, 1);
    add("VELLOX:/Secret", "Secret", text, false, false, "", 1, 1);
    for (int n = 1; n <= 9; ++n)
        add("VELLOX:/Contact" + std::to_string(n), "Contact " + std::to_string(n), text, true, false, "", 1,
            1);
    add("VELLOX:/Project", "Project", GroupPseudoPropertyType::create(), true, true, "", 1, 1);
    // A tag joins a group by giving the group's tag name, here VELLOX:/Project, as its groups
    // argument.
    add("VELLOX:/Phase", "Phase", text, true, true, "VELLOX:/Project", 1, 1);
    add("VELLOX:/Budget", "Budget", DecimalPropertyType::create(), true, false, "VELLOX:/Project", 1, 1);
    return list;
}

} // namespace

Fixture::Fixture()
{
    // Set first, so the services already hold the center when the client is made from them.
    test.threadedNotificationCenter = &center;
    connection = std::make_unique<GuiDavClient>(test.services());
    connection->setHost("127.0.0.1", "Offline", 9, 0, "alice", "alice", false, false, false);
    connection->client()->setServices(DavClient::ClientServices::create());
    connection->client()->setMetaTagDefList(definitions());
}

// Members go in reverse order of declaration, so the client is destroyed before the center and the
// services.
Fixture::~Fixture() = default;

} // namespace VelLox::Gui::TagTest
