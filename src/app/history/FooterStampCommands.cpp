/*
 * Three commands that take the stamped copy from DavGuiAction_MakeSpecial and print it, put it in
 * a mail, or save and open it. Each overrides setFileURL, calls the base first and then starts its
 * own step. Steps that finish later capture a shared pointer to the command, so a command has to
 * be owned by a shared_ptr, as createWithController makes it. If the client has gone by the time a
 * step needs it, printing, mailing and opening end without a message.
 */
#include "app/history/FooterStampCommands.h"

#include "app/commands/CommandSupport.h"
#include "app/history/GuiAction_createEmail.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/Automation.h"
#include "platform/MainThread.h"
#include "platform/Pdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_printSpecial> GuiAction_printSpecial::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_printSpecial>(controller);
}

GuiAction_printSpecial::GuiAction_printSpecial(GuiActionController* controller) : DavGuiAction_MakeSpecial(controller)
{
}

GuiAction_printSpecial::~GuiAction_printSpecial() = default;

// A PDF, told by its suffix in either case, is printed as it is. Other files are first converted
// by Automation, and print runs from the callback once that has succeeded.
void GuiAction_printSpecial::setFileURL(const QString& path)
{
    DavGuiAction_MakeSpecial::setFileURL(path);
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return print(path);
    Platform::Automation* automation = davclient() ? davclient()->services().automation : nullptr;
    if (!automation)
        return showError(QStringLiteral("not available"), QStringLiteral("Print"));
    // Beside the stamped copy and under its name: "Plan.v2.docx" becomes "Plan.v2.pdf", since
    // completeBaseName cuts only the last suffix.
    const QString pdf = QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                        QStringLiteral(".pdf");
    // Keeps the command alive until the conversion reports back. shared_from_this yields the base
    // type, hence the cast.
    auto self = std::static_pointer_cast<GuiAction_printSpecial>(shared_from_this());
    automation->convertDocxToPdf(path, pdf, [self, pdf](bool succeeded, const QString& error) {
        // An empty error text is replaced, so that the user does not get a blank message.
        if (!succeeded)
            return self->showError(error.isEmpty() ? QStringLiteral("not available") : error, QStringLiteral("Print"));
        self->print(pdf);
    });
}

void GuiAction_printSpecial::print(const QString& pdf)
{
    GuiDavClient* client = davclient();
    if (!client)
        return;
    // A panel that is already set is used as it is. Otherwise one is made on the first print,
    // owned by m_ownPanel and merely pointed to by m_panel; it needs the modal gate, so without
    // one the print ends in an error.
    if (!m_panel) {
        if (!client->services().modalGate)
            return showError(QStringLiteral("not available"), QStringLiteral("Print"));
        m_ownPanel = std::make_unique<Platform::QtPrintPanel>(*client->services().modalGate);
        m_panel = m_ownPanel.get();
    }
    NorvikLog(3, "print {}", pdf.toStdString());
    // Set before the call: if the callback ran at once, setting it afterwards would leave the flag
    // true after the print had ended.
    m_printing = true;
    auto self = std::static_pointer_cast<GuiAction_printSpecial>(shared_from_this());
    Platform::Pdf::printWithURL(pdf, *m_panel, parentWindow(), [self](const QString& error) {
        self->m_printing = false;
        if (!error.isEmpty())
            self->showError(error, QStringLiteral("Print"));
    });
}

std::shared_ptr<GuiAction_createEmailSpecial>
GuiAction_createEmailSpecial::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_createEmailSpecial>(controller);
}

bool GuiAction_createEmailSpecial::can()
{
    return PreferenceController::mailAutomationSupported() && DavGuiAction_MakeSpecial::can();
}

void GuiAction_createEmailSpecial::setFileURL(const QString& path)
{
    DavGuiAction_MakeSpecial::setFileURL(path);
    createEmailWithUrl(path);
}

// Returns false when the client is gone or the mail could not be opened. The event is logged only
// after the mail has opened, and only when there is an object to log it for.
bool GuiAction_createEmailSpecial::createEmailWithUrl(const QString& path)
{
    GuiDavClient* client = davclient();
    if (!client)
        return false;
    if (!MailScripter::openMailToAddress(client->services(), {}, QString(), QString(), {path}))
        return false;
    if (davob())
        GuiAction_createEmail::logMailEvent(*client, {davob()});
    return true;
}

std::shared_ptr<DavGuiAction_DownloadSpecial>
DavGuiAction_DownloadSpecial::createWithController(GuiActionController* controller)
{
    return std::make_shared<DavGuiAction_DownloadSpecial>(controller);
}

// The opening is posted to the main thread, not called here, so the lambda holds the command and
// its own copy of the path. Without a main thread service nothing is saved or opened.
void DavGuiAction_DownloadSpecial::setFileURL(const QString& path)
{
    DavGuiAction_MakeSpecial::setFileURL(path);
    GuiDavClient* client = davclient();
    if (!client || !client->services().mainThread)
        return;
    auto self = std::static_pointer_cast<DavGuiAction_DownloadSpecial>(shared_from_this());
    client->services().mainThread->post([self, path] { self->openFileWithURL(path); });
}

namespace {

// A copy of `path` in the user's downloads folder under its own name ("name (2).pdf" beside one already
// there); empty when it cannot be written.
QString copyToDownloads(const QString& path)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QFileInfo source(path);
    // Left empty for a name without a suffix, so that no stray dot is added.
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QString target = QDir(folder).filePath(source.fileName());
    // With "Plan.pdf" taken, "Plan (2).pdf" is tried, then "Plan (3).pdf". The arg call with three
    // values fills the markers in one pass, so a "%2" inside a file name stays as written.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("%1 (%2)%3").arg(source.completeBaseName(), QString::number(n), suffix));
    // QFile::copy does not overwrite: if the name is taken after the check above, the copy fails
    // and the result is empty.
    return QFile::copy(path, target) ? target : QString();
}

} // namespace

void DavGuiAction_DownloadSpecial::openFileWithURL(const QString& path)
{
    GuiDavClient* client = davclient();
    if (!client)
        return;
    // The stamped copy is kept where the user keeps downloads: left in the client's temporary folder it could
    // not be found when no program opens it.
    const QString saved = copyToDownloads(path);
    // When saving failed, the temporary copy is opened instead. A result of zero or more ends the
    // command here; a negative one leads to the message below.
    if (OCUtils::openFileWithDefaultApplication(client->services(), saved.isEmpty() ? path : saved) >= 0)
        return;
    // Names the saved copy and its place, so the user can still find it; without one there is only
    // the short text.
    const QString where = saved.isEmpty()
                              ? QStringLiteral("Not supported")
                              : QStringLiteral("No program on this computer opens \"%1\". The copy with its footer "
                                               "is saved as:\n%2")
                                    .arg(QFileInfo(saved).fileName(), QDir::toNativeSeparators(saved));
    CommandSupport::ask(client->services(), QStringLiteral("Can't open"), where, {QStringLiteral("OK")},
                        QStringLiteral("cantOpenAlert"));
}

} // namespace VelLox::App
