#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelLox::DavClient {
class WebDavClient;
}

namespace VelLox::Gui {

// The per-user documents of the settings folder ("favourites.xml", "recents.xml"): their XML form, their
// reading and the road that writes them whole. Every operation that sends requests blocks the calling
// thread (the job queue's worker) and raises what the core raises.
class UserDocumentStore
{
public:
    // One stored entry; an element that is absent reads as empty, `hasId`/`hasTitle` tell it was there.
    struct Entry
    {
        QString id;
        QString title;
        QString url;
        bool hasId = false;
        bool hasTitle = false;
    };
    // How the document is checked out before the write.
    enum class Checkout {
        WhenCheckedIn, // only when it is not checked out already
        Always,        // every time; a refusal is logged and the write goes on
    };
    // What the server said about an object id.
    enum class IdAnswer { Found, Unknown, NoAnswer };

    // "/Home/<user>/.settings/<name>".
    static QString documentPath(const std::string& user, const QString& name);

    // The entries named `element` below the document element; empty when the document does not exist
    // (404, 410). Any other refusal and connection errors are raised; a body that is no such document
    // raises Unreadable.
    static std::optional<std::vector<Entry>> read(DavClient::WebDavClient& client, const QString& path,
                                                  const std::string& element);
    // The document: root, one `element` per entry with "id", "title" and "url", empty texts left out.
    static std::string write(const std::string& root, const std::string& element,
                             const std::vector<Entry>& entries);
    // GUIDTOURL: the object's server path when the server knows the id; Unknown for 404 (and for an empty
    // id); NoAnswer for any other failure, whose text goes to `error`.
    static IdAnswer resolveId(const std::shared_ptr<DavClient::WebDavClient>& client, const QString& id,
                              QString& path, QString& error);

    // The settings folder made with "admin-folder" when missing; then the document written whole
    // (CHECKOUT, PUT, PROPPATCH of the file dates, CHECKIN; a new document PUT and put under version
    // control) and the folder marked stale. `what` names the list in log lines ("recents").
    static void save(const std::shared_ptr<DavClient::WebDavClient>& client, const QString& path,
                     const std::string& document, Checkout checkout, const char* what);

    // Raised by read when the document was fetched but does not parse: a later write may replace it.
    class Unreadable : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };
    // Raised by save when the settings folder cannot be found after it was made.
    class FolderMissing : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };
};

} // namespace VelLox::Gui
