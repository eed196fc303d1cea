/*
 * Builds an offline connection with a fixed set of searchable tags, and a counter for the search
 * notices. The fixture puts its notification center into the test services, makes the client from
 * them and then installs the tag definitions, so editors find their tags without a sign-in.
 * Template documents can be added to the client's cached folder afterwards.
 */
#include "SearchTestConnection.h"

#include "app/search/SearchChangeNotification.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davlib/Extension.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"

namespace VelLox::App::SearchTest {

namespace {

using namespace Properties;

PropertyDefList definitions()
{
    auto status = PickListType::createSingle();
    status->addValue("o", "Open", "", true);
    status->addValue("r", "In review", "", true);
    // The one status added with false, so that tests have a value that exists but may not be
    // chosen.
    status->addValue("c", "Closed", "", false);
    auto priority = PickListType::createSingle();
    // The values are still added as text; the item type is what makes them whole numbers.
    priority->setItemType(IntegerPropertyType::create());
    for (const char* value : {"1", "2", "3"})
        priority->addValue(value, value, "", true);
    auto versions = PickListType::createSingle();
    versions->setItemType(IntegerPropertyType::create());
    versions->addValue("0", "Current", "", true);
    versions->addValue("1", "One back", "", true);
    versions->addValue("-1", "All", "", true);
    PropertyDefList list;
    int sequence = 0;
    // Later arguments default to a top-level, queryable tag whose tip is its name plus " tip", so
    // a call spells out just what differs.
    auto add = [&](const std::string& tag, const std::string& name, const PropertyTypePtr& type,
                   const std::string& groups = "", bool queryable = true, const std::string& tip = "") {
        char order[8];
        // The order is text, so it is padded to two digits: "02" sorts before "10", while "2"
        // would not. The 26 tags added below fit into two digits.
        std::snprintf(order, sizeof order, "%02d", ++sequence);
        list.push_back(std::make_shared<PropertyDef>(tag, name, type, true, true, queryable, true, false,
                                                     groups, tip.empty() ? name + " tip" : tip, order, 1, 1,
                                                     0, "", false));
    };
    add("VELLOX:/Title", "Title", StringPropertyType::create(), "", true, "First line\\nSecond line");
    add("VELLOX:/Pages", "Pages", IntegerPropertyType::create());
    add("VELLOX:/Price", "Price", DecimalPropertyType::create());
    add("VELLOX:/Size", "Size", FileSizePropertyType::create());
    add("VELLOX:/Due", "Due", DatePropertyType::create());
    add("VELLOX:/Owner", "Owner", UserNamePropertyType::create());
    add("VELLOX:/Template", "Template", TemplateNamePropertyType::create());
    add("VELLOX:/Status", "Status", status);
    add("VELLOX:/Priority", "Priority", priority);
    add("VELLOX:/Body", "Body", ContentSearchPropertyType::create());
    add(WebDAV::PropertyNames::VersionDepth, "Versions", versions);
    add("VELLOX:/Project", "Project", GroupPseudoPropertyType::create());
    add("VELLOX:/Phase", "Phase", StringPropertyType::create(), "VELLOX:/Project");
    // Each group names the one before it as its parent. The first has the empty parent and so
    // stands at the top; Deep 2 lies in Deep, Deep 3 in Deep 2, and so on.
    std::string parent;
    for (int depth = 1; depth <= 11; ++depth) {
        const std::string tag = "VELLOX:/Deep" + std::to_string(depth);
        add(tag, depth == 1 ? "Deep" : "Deep " + std::to_string(depth), GroupPseudoPropertyType::create(),
            parent);
        parent = tag;
    }
    add("VELLOX:/Leaf", "Leaf", StringPropertyType::create(), "VELLOX:/Deep1");
    add("VELLOX:/Hidden", "Hidden", StringPropertyType::create(), "", false);
    return list;
}

} // namespace

Fixture::Fixture()
{
    // Has to come before services() is handed to the client. The center is also declared ahead of
    // the connection, so it is destroyed after it.
    test.threadedNotificationCenter = &center;
    connection = std::make_unique<Gui::GuiDavClient>(test.services());
    connection->setHost("127.0.0.1", "Offline", 9, 0, "alice", "alice", false, false, false);
    connection->client()->setServices(DavClient::ClientServices::create());
    connection->client()->setMetaTagDefList(definitions());
}

Fixture::~Fixture() = default;

void Fixture::addTemplates(const QStringList& names)
{
    // Works on the client's own collection for the template folder, and adds the documents in the
    // order of the names.
    const auto folder = connection->client()->getCollection(Extension::Template::getDefinitionFolderUrl());
    for (const QString& name : names)
        folder->createDocument(name.toStdString());
}

NoticeCounter::NoticeCounter(Platform::NotificationCenter& center)
{
    // Whatever is not named as a run counts as a change, so the two counters add up to the number
    // of senders.
    SearchChangeNotification::observe(&center, this, [this](const Platform::Notification& notice) {
        (notice.name == SearchChangeNotification::runName() ? run : changed) += 1;
        senders << notice.object.data();
    });
}

} // namespace VelLox::App::SearchTest
