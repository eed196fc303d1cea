#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

// Opens new outgoing messages in the desktop's mail program through the Automation service (xdg-email).
// There is no scripting of the mail program here: rich text goes through the clipboard and the user pastes
// it, and messages cannot be dragged out of a mail program. Main thread.
class MailScripter
{
public:
    // Opens the composer and waits for it, serving events. Recipients are trimmed and "Name <address>" gives
    // the address; those that are then not plain addresses are left out and named in an alert; attachments
    // whose path a mail program's command line could misread go as copies under cleaned names, kept until the
    // client quits. A failure shows the error alert with the program's output.
    static bool openMailToAddress(const Platform::Services& services, const QStringList& addresses,
                                  const QString& subject, const QString& text,
                                  const QStringList& attachments);

    // Puts the RTF document (an .rtfd's TXT.rtf) on the clipboard as HTML (by unrtf), text and RTF, opens
    // the composer with the document's name less two extensions as subject and tells the user to paste.
    // False with `error` set when the document cannot be read or converted.
    static bool pasteMailFromRTF(const Platform::Services& services, const QString& path, QString* error);

    // Dragging messages out of a mail program has no equivalent here: nothing to delete or clear.
    static QString deleteSelectedMessages() { return {}; }
    static void clearSelectedMessages() {}

    // No leading "-" or "mailto:", no "?", "&", blank or control character: xdg-email would read it as an
    // option or a URI.
    static bool isPlainAddress(const QString& address);
    // The address a recipient as written stands for: trimmed, and the part in angle brackets of
    // "Name <address>".
    static QString recipientAddress(const QString& written);
    // Whether xdg-email could pass the path unquoted to a mail program: a quote, comma, backslash or
    // control character in it.
    static bool needsCleanCopy(const QString& path);
    static QString cleanedFileName(const QString& name);
    // Where cleaned copies live: a private folder in the user's cache, removed when the client quits.
    static QString copiesFolder();
};

} // namespace VelLox::Gui
