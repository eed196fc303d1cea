/*
 * Writes the open tabs with their back and forward histories to an XML file and rebuilds them from
 * it. Writing and reading mirror each other in three levels: the tab list, one tab's history, and
 * one location with its optional search. On connecting, loadBeforeConnected reads on the worker
 * and hands the finished list to the main thread, which alone assigns the members there. Reading
 * is lenient: locations that cannot be restored are left out, and an exception ends the reading
 * but keeps the tabs gathered so far.
 */
#include "guilib/userstate/TabPersistence.h"

#include "common/FileName.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/MainThread.h"

namespace VelLox::Gui {

namespace {

const char* const s_loadName = "-[TabPersistence load]";

// An empty list writes no tag at all; readLocationHistory takes the missing tag as an empty list.
void writeLocations(const char* name, const QList<LocationPtr>& locations, IStructuredWriter& writer)
{
    if (locations.isEmpty())
        return;
    IStructuredWriter::Tag list(writer, name);
    for (const auto& location : locations)
        TabPersistence::writeLocation(*location, writer);
}

} // namespace

TabPersistence::TabPersistence(GuiDavClient& client, QObject* parent)
    : QObject(parent), m_davClient(&client), m_client(client.client())
{
}

// The lambda posted by loadBeforeConnected shares this flag and can outlive the object. The flag
// is a plain bool, so the destructor has to run on the main thread, where the lambda reads it.
TabPersistence::~TabPersistence()
{
    *m_alive = false;
}

QString TabPersistence::filePath() const
{
    // Without a client there is no data folder, and the path is empty.
    if (!m_davClient)
        return {};
    FileName path = m_davClient->client()->getDataPath();
    path.addPath("tabs.xml");
    return QString::fromStdString(path.str());
}

void TabPersistence::save(const QList<LocationHistoryPtr>& tabs, int active) const
{
    NorvikLog(3, "Saving tabs");
    if (!m_davClient)
        return;
    try {
        XML_Writer writer{FileName(filePath().toStdString())};
        {
            IStructuredWriter::Tag root(writer, "tabs");
            // The file is the server's, whoever signs in: the tabs are only for the user who left them.
            writer.addAttributeString("user", m_client->getUser());
            // The default `active` of -1 equals no index, so no tab is marked then.
            for (qsizetype index = 0; index < tabs.size(); ++index) {
                IStructuredWriter::Tag tab(writer, "tab");
                // The tab the user had in front comes back in front.
                if (index == active)
                    writer.addAttributeString("active", "1");
                writeLocationHistory(*tabs.at(index), writer);
            }
        }
        // The root tag has ended with the block above, so the document is complete before the
        // writer closes.
        writer.close();
    } catch (const std::exception& e) {
        NorvikLog(9, "Could not save the tabs to {}: {}", filePath(), e.what());
    }
}

void TabPersistence::writeLocationHistory(const LocationHistory& history, IStructuredWriter& writer)
{
    if (history.currentLocation())
        writeLocation(*history.currentLocation(), writer);
    writeLocations("back", history.previousLocations(), writer);
    writeLocations("forward", history.forwardLocations(), writer);
}

void TabPersistence::writeLocation(const Location& location, IStructuredWriter& writer)
{
    IStructuredWriter::Tag tag(writer, "location");
    // Written before the search tag opens, so that the attribute lands on the location tag.
    writer.addAttributeString("path", location.folder()->path().toStdString());
    if (const auto search = location.search()) {
        IStructuredWriter::Tag saved(writer, "search");
        search->save(&writer);
    }
}

QList<LocationHistoryPtr> TabPersistence::load(int* active) const
{
    return m_davClient ? readTabs(*m_client, filePath(), active) : QList<LocationHistoryPtr>();
}

void TabPersistence::loadBeforeConnected()
{
    if (!m_davClient)
        return;
    int active = -1;
    const auto tabs = load(&active);
    // Posted from the connect task before its end is: the main thread has the tabs before it hears the
    // connection is made, and the worker never waits on the main thread.
    m_davClient->services().mainThread->post([this, alive = m_alive, tabs, active] {
        // Tested through the shared flag, because `this` may already be destroyed and its members
        // must not be touched before the test.
        if (!*alive)
            return;
        m_tabs = tabs;
        m_activeTab = active;
    });
}

QList<LocationHistoryPtr> TabPersistence::readTabs(DavClient::WebDavClient& client, const QString& file,
                                                   int* active)
{
    QList<LocationHistoryPtr> tabs;
    // Set before anything can fail, so each early exit leaves a defined value.
    if (active)
        *active = -1;
    try {
        XML_Reader reader;
        reader.fromFile(FileName(file.toStdString()));
        const auto root = reader.getReader("tabs", true);
        // A file without the attribute is accepted for whoever is signed in; only a different name
        // turns it away.
        if (root->hasAttribute("user") && root->getAttribute("user") != client.getUser()) {
            NorvikLog(3, "{}: the tabs are {}'s, not {}'s", s_loadName, root->getAttribute("user"),
                      client.getUser());
            return tabs;
        }
        // The try block surrounds the whole loop: if the third tab throws, the first two are still
        // returned and the rest are not read.
        for (auto list = root->getTagList("tab"); list->hasItems(); list->next())
            if (auto history = readLocationHistory(client, *list->get())) {
                // The index counts restored tabs, not those in the file, so it is taken before the
                // append. If the first tab is dropped and the second is marked, `active` becomes
                // 0. If the marked tab itself is dropped, it stays -1.
                if (active && list->get()->hasAttribute("active"))
                    *active = int(tabs.size());
                tabs << history;
            }
    } catch (const std::exception& e) {
        NorvikLog(3, "{}: {}", s_loadName, e.what());
    } catch (...) {
        NorvikLog(3, "{}: Unknown exception", s_loadName);
    }
    return tabs;
}

LocationHistoryPtr TabPersistence::readLocationHistory(DavClient::WebDavClient& client,
                                                       const IStructuredReader& reader)
{
    auto history = std::make_shared<LocationHistory>();
    // A tab saved without a location comes back with no current one. If the location is there but
    // cannot be restored, the whole tab goes, with its back and forward lists.
    if (reader.hasTag("location")) {
        const auto current = readLocation(client, *reader.openTag("location"));
        if (!current)
            return nullptr;
        history->setCurrentLocation(current);
    }
    // Entries that cannot be restored are skipped and the others keep their order, so one deleted
    // folder does not cost the rest of the list.
    const auto readList = [&client, &reader](const char* name) {
        QList<LocationPtr> locations;
        if (!reader.hasTag(name))
            return locations;
        for (auto list = reader.openTag(name)->getTagList("location"); list->hasItems(); list->next())
            if (auto location = readLocation(client, *list->get()))
                locations << location;
        return locations;
    };
    history->setPreviousLocations(readList("back"));
    history->setForwardLocations(readList("forward"));
    return history;
}

LocationPtr TabPersistence::readLocation(DavClient::WebDavClient& client, const IStructuredReader& reader)
{
    if (!reader.hasAttribute("path"))
        return nullptr;
    const std::string path = reader.getAttribute("path");
    // Only a definite absence drops the entry: a server that does not answer keeps it.
    try {
        if (client.davUrlPresence(UrlName(path)) == DavClient::WebDavClient::UrlPresence::Missing)
            return nullptr;
    } catch (const std::exception& e) {
        NorvikLog(7, "Tab location kept unchecked: {}: {}", path, e.what());
    }
    const auto folder = GuiDavFolder::createWithFolder(client.getCollection(path));
    if (!folder)
        return nullptr;
    std::shared_ptr<DavClient::SavedSearch> search;
    if (reader.hasTag("search")) {
        search = DavClient::SavedSearch::create();
        search->load(reader.openTag("search"));
        // Set after `load`, so that the current preference decides the limit whatever the saved
        // search brought along.
        search->setResultLimit(PreferenceController::searchResultCount());
    }
    return Location::locationWithFolder(folder, search);
}

} // namespace VelLox::Gui
