/*
 * Reads and writes small XML lists of entries (id, title, url) kept as documents in a user's
 * settings folder on the server. `read` fetches and parses a document, and `write` only builds the
 * text, which reaches the server when it is passed to `save`. `save` makes sure the folder exists,
 * then either creates the document under version control or updates it between a checkout and a
 * checkin. `resolveId` is separate from these and turns an entry's id into its present server
 * path. Requests run on the calling thread and block it.
 */
#include "guilib/userstate/UserDocumentStore.h"

#include "common/ByteSource.h"
#include "common/DateTime.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientGET.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/IDtoURLTask.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davlib/Extension.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/NorvikLog.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <cryptopp/filters.h>

namespace VelLox::Gui {

namespace {

// Takes the client's own URL and swaps only the path, so scheme and host stay those of the
// connection.
Net::URL urlOf(DavClient::WebDavClient& client, const QString& path)
{
    Net::URL url = client.getURL();
    url.setPath(path.toStdString());
    return url;
}

// `present` tells a missing tag from an empty one, as both yield an empty string.
QString text(const std::shared_ptr<const IStructuredReader>& element, const std::string& name, bool& present)
{
    present = element->hasTag(name);
    return present ? QString::fromStdString(element->getUtf8String(name)) : QString();
}

} // namespace

QString UserDocumentStore::documentPath(const std::string& user, const QString& name)
{
    // The name is appended as it is, with no separator put between folder and name.
    return QString::fromStdString(Extension::getUserSettingsFolderUrl(user).str()) + name;
}

std::optional<std::vector<UserDocumentStore::Entry>>
UserDocumentStore::read(DavClient::WebDavClient& client, const QString& path, const std::string& element)
{
    std::string body;
    // The sink only refers to `body`, which therefore has to be declared first and outlive it.
    CryptoPP::StringSink sink(body);
    try {
        DavClient::ClientGET::send(client.getConnection(), urlOf(client, path), &sink, nullptr);
    } catch (const Net::HttpResponseException& e) {
        // Only a document the server does not have is an empty list; any other refusal is a failed read.
        const auto status = e.getResponseCode();
        // No value means there is no document, while an empty vector means a document without
        // entries. A 404 or 410 gives the former; a 403 or 500 goes on to the caller as an
        // exception.
        if (status == boost::beast::http::status::not_found || status == boost::beast::http::status::gone)
            return std::nullopt;
        throw;
    }
    std::vector<Entry> entries;
    // Kept apart from the request above, so that a damaged document surfaces as Unreadable and not
    // as a network error. Entries parsed before the damage are discarded.
    try {
        XML_Reader reader;
        reader.fromStringUtf8(body);
        for (auto list = reader.getReader()->getTagList(element); list->hasItems(); list->next()) {
            const auto item = list->get();
            Entry entry;
            // Needed only to call `text`; unlike id and title, the entry keeps no flag for a
            // missing url.
            bool hasUrl = false;
            entry.id = text(item, "id", entry.hasId);
            entry.title = text(item, "title", entry.hasTitle);
            entry.url = text(item, "url", hasUrl);
            entries.push_back(entry);
        }
    } catch (const std::exception& e) {
        throw Unreadable(e.what());
    }
    return entries;
}

std::string UserDocumentStore::write(const std::string& root, const std::string& element,
                                     const std::vector<Entry>& entries)
{
    XML_Writer writer;
    {
        IStructuredWriter::Tag top(writer, root);
        for (const Entry& entry : entries) {
            IStructuredWriter::Tag item(writer, element);
            // The three values are saved without looking at hasId or hasTitle, so the difference
            // between missing and empty is not carried over from the entry.
            writer.save("id", entry.id.toStdString());
            writer.save("title", entry.title.toStdString());
            writer.save("url", entry.url.toStdString());
        }
    }
    // The root tag ended with the block above, so the text is complete here.
    return writer.toStringUtf8();
}

UserDocumentStore::IdAnswer
UserDocumentStore::resolveId(const std::shared_ptr<DavClient::WebDavClient>& client, const QString& id,
                             QString& path, QString& error)
{
    if (id.isEmpty())
        return IdAnswer::Unknown;
    try {
        // The server answers a whole URL; the lists hold server paths.
        const std::string answer = DavClient::urlFromVelLoxID(client, id.toStdString());
        path = QString::fromStdString(answer.find("://") != std::string::npos ? Net::URL(answer).getPath()
                                                                              : answer);
        // An empty answer counts as an unknown id, while an exception below means the question
        // stayed open. Only that case fills `error`.
        return path.isEmpty() ? IdAnswer::Unknown : IdAnswer::Found;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return IdAnswer::NoAnswer;
    }
}

void UserDocumentStore::save(const std::shared_ptr<DavClient::WebDavClient>& client, const QString& path,
                             const std::string& document, Checkout checkout, const char* what)
{
    const UrlName folderPath = Extension::getUserSettingsFolderUrl(client->getUser());
    DavClient::EnsureCollectionExistsTask ensure(client, folderPath.str());
    Properties::PropPatchProperties adminFolder;
    adminFolder.setString(WebDAV::PropertyNames::AdminFolder, std::string());
    ensure.setProperties(adminFolder);
    // Has to come before the lookup and the PUT, which both need the folder to exist.
    ensure.run();

    const auto folder = client->getRefreshManager()->getFolder(folderPath, false);
    if (!folder)
        throw FolderMissing(folderPath.str());
    // "/a/b/list.xml" gives "list.xml". Without a slash lastIndexOf returns -1, the start becomes
    // 0 and the whole path is the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const auto existing = folder->findDocumentByName(name.toStdString());
    const auto connection = client->getConnection();
    const Net::URL url = urlOf(*client, path);
    // Shared by both branches below. The content goes first, since the dates are set on a resource
    // that must already exist.
    const auto put = [&] {
        const DateTime now;
        // One byte longer than the document; the size given to the ByteSource leaves that byte
        // out.
        std::shared_ptr<unsigned char[]> bytes(new unsigned char[document.size() + 1]);
        std::copy(document.begin(), document.end(), bytes.get());
        DavClient::ClientPUT::send(connection, url, std::make_shared<ByteSource>(bytes, document.size()),
                                   nullptr);
        DavClient::ClientPROPPATCH dates(connection, url);
        dates.setString(WebDAV::PropertyNames::FileModified, now.toRfc1123());
        dates.setString(WebDAV::PropertyNames::FileCreated, now.toRfc1123());
        dates.send();
    };
    // A new document needs no checkout: the PUT creates it, and only then can it be put under
    // version control.
    if (!existing) {
        put();
        DavClient::ClientVERSIONCONTROL::send(connection, url);
    } else {
        // `Always` tries the checkout without asking and takes an HTTP refusal to mean it is
        // already checked out. The other mode asks the client first, and a refused checkout there
        // ends the save before the PUT.
        if (checkout == Checkout::Always) {
            try {
                DavClient::ClientCHECKOUT::send(connection, url);
            } catch (const Net::HttpResponseException& e) {
                NorvikLog(9, "{} was already checked out: Continuing anyway...: {}", path, e.what());
            }
        } else if (!client->isObjectCheckedOut(existing)) {
            DavClient::ClientCHECKOUT::send(connection, url);
        }
        put();
        // Comes after both content and dates, so the version it creates includes the two.
        DavClient::ClientCHECKIN::send(connection, url);
    }
    // The folder held by the refresh manager predates this save. Unless it is marked stale, a
    // later save could miss the new document and take the creating branch again.
    folder->setNeedUpdate(DavClient::Recursive);
    NorvikLog(3, "Saved {} to {}", what, path);
}

} // namespace VelLox::Gui
