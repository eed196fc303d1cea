/*
 * Stamps a footer on a temporary copy of the selected document or version, leaving the fetched
 * file as it is. invoke takes an unmodified local copy or has a TaskProcessor refresh the
 * properties and download the file; both ways meet in onDownloadsFinished, which expands the
 * footer template and passes the text to the PDF or the Word route. Each route puts the copy's
 * path in m_fileURL only after the stamp has succeeded. m_davob, m_davclient, m_path and the type
 * flags carry the state between these steps, so they must be set before the step that reads them.
 */
#include "app/history/DavGuiAction_MakeSpecial.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/TransferCommandSupport.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/LocalFolderTasks.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/commands/MultiObjectCanRules.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/TaskProcessor.h"
#include "platform/Automation.h"
#include "platform/Pdf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The footer's point size on the page.
constexpr int s_footerPointSize = 9;

QString lowerExtension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Reads the object's properties afresh before the download: the footer's tag fields are filled from them.
class FullRefreshTask : public DavClient::MonitoredTask
{
public:
    FullRefreshTask(std::shared_ptr<DavClient::WebDavClient> client,
                    std::shared_ptr<DavClient::DavObject> object)
        : m_client(std::move(client)), m_object(std::move(object))
    {
    }
    void run() override
    {
        // With either pointer null the task does nothing.
        if (m_client && m_object)
            m_client->runFullUpdate(m_object);
    }
    // A cancel does not interrupt the refresh: once begun, it goes on until runFullUpdate returns.
    void cancel() override {}
    std::string toString() const override { return "FullRefreshTask"; }

private:
    std::shared_ptr<DavClient::WebDavClient> m_client;
    std::shared_ptr<DavClient::DavObject> m_object;
};

} // namespace

DavGuiAction_MakeSpecial::DavGuiAction_MakeSpecial(GuiActionController* controller)
    : DavGuiAction(localized("Print Special"), controller)
{
}

DavGuiAction_MakeSpecial::~DavGuiAction_MakeSpecial() = default;

GuiDavClient* DavGuiAction_MakeSpecial::davclient() const
{
    return m_davclient.data();
}

QWidget* DavGuiAction_MakeSpecial::parentWindow() const
{
    GuiActionController* acting = controller();
    return acting ? acting->mainWindow() : nullptr;
}

bool DavGuiAction_MakeSpecial::canStamp(GuiDavClient& client, const GuiDavObjectPtr& object)
{
    // Without a footer in the preferences there is nothing to stamp, whatever the file type.
    if (!object || !PreferenceController::hasFooter())
        return false;
    // The extension comes from the path part of the URL, so a query behind it does not count.
    const QString extension = lowerExtension(QUrl(client.urlOfDavObject(object)).path());
    if (extension == QLatin1String("pdf"))
        return true;
    // A .docx is stamped by Automation; a binary .doc has nothing here that could stamp it.
    const Platform::Automation* automation = client.services().automation;
    return extension == QLatin1String("docx") && automation && automation->canEditDocx();
}

bool DavGuiAction_MakeSpecial::can()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return false;
    const GuiDavObjectPtr object = acting->singleSelectedObjectOnly();
    if (!object || (!object->isDocument() && !object->isDocumentVersion()) || !canStamp(*client, object))
        return false;
    // A version passes without a further test; a document is refused when the check-in rule
    // answers true for the selection.
    return object->isDocumentVersion() || !MultiObjectCanCheckin::processWithController(acting);
}

void DavGuiAction_MakeSpecial::invoke()
{
    NorvikLog(3, "invoke {}", title().toStdString());
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    m_davob = acting ? acting->singleSelectedObjectOnly() : nullptr;
    m_davclient = client;
    if (!client || !m_davob)
        return;
    // Cleared on each run, so that the path of an earlier stamped copy cannot pass for this run's
    // result.
    m_fileURL.clear();
    // Versions skip this shortcut and are always fetched.
    if (m_davob->isDocument()) {
        // A local copy serves only while it is the server's content; anything else is fetched afresh.
        const QString existing = client->existingPathOfDavObject(m_davob);
        if (!existing.isEmpty() &&
            !DavClient::FileUtils::isModified(m_davob->davObject(), FileName(existing.toStdString()))) {
            // m_path must be set before the call, which reads it for the copy and the error
            // titles. No processor is made on this way, so the footer is filled from the
            // properties the object already holds.
            m_path = existing;
            onDownloadsFinished(true);
            return;
        }
    }
    m_path = client->cachePathOfDavObject(m_davob);
    auto processor = std::make_shared<TaskProcessor>(*client);
    processor->setupTaskWithTitle(localized("Preparing documents for printing"));
    processor->setProgressWindow(borrowedProgressWindow(acting), false);
    processor->prepareProgressWindow(localized("Preparing to Print"));
    // The block's shared pointer keeps the action alive during the download. Completion alone is
    // not enough: an error or a cancel also makes the result false.
    processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) {
        self->onDownloadsFinished(done.isComplete() && !done.hadError() && !done.wasCancelled());
    });
    // The sub-tasks are added in the order the work needs: the properties, then the folder of the
    // cache path, then the file that goes into it.
    processor->addSubTask(std::make_shared<FullRefreshTask>(client->client(), m_davob->davObject()));
    auto mkdir = std::make_shared<DavClient::LocalMkdirTask>(FileName(QFileInfo(m_path).absolutePath().toStdString()));
    mkdir->setDescription(QStringLiteral("Preparing %1").arg(m_davob->baseName()).toStdString());
    mkdir->setProgressRange(double(m_davob->fileSize() / 1024));
    processor->addSubTask(mkdir);
    processor->addSubTask(
        DavClient::GetDocumentTask::create(client->client(), m_davob->davObject(), FileName(m_path.toStdString())));
    // Stored before the start, because the completion clears m_processor; storing it afterwards
    // could put back a processor that has already finished.
    m_processor = processor;
    processor->startTask();
}

void DavGuiAction_MakeSpecial::onDownloadsFinished(bool complete)
{
    // The processor's completion block holds this action and the action holds the processor, so
    // letting go here breaks the cycle that would keep both alive.
    m_processor.reset();
    if (!complete || !m_davclient) {
        // The processor has shown what went wrong; a cut download is never stamped.
        NorvikLog(7, "Print Special: {} not fetched", m_path.toStdString());
        return;
    }
    // The flags come before makeFooterText, which reads m_isMSWord to decide whether unknown
    // fields are left to Word. A type that is not PDF takes the Word route, which turns away
    // everything but ".docx".
    const QString extension = lowerExtension(m_davob->path());
    m_isPDF = extension == QLatin1String("pdf");
    m_isMSWord = extension == QLatin1String("doc") || extension == QLatin1String("docx");
    QString footerText;
    footerText.reserve(1000);
    QList<WordField> fields;
    makeFooterText(footerText, fields);
    if (m_isPDF)
        processPDF(footerText);
    else
        processMSWord(footerText, fields);
}

void DavGuiAction_MakeSpecial::makeFooterText(QString& footerText, QList<WordField>& fields) const
{
    const GuiDavObjectPtr object = m_davob;
    const auto lookup = [object](const QString& name) -> QString {
        if (!object)
            return {};
        // A name with ":/" in it, such as "DAV:/version-name", already has its namespace and is
        // looked up as it is.
        if (name.contains(QLatin1String(":/")))
            return object->propertyString(name);
        // A tag named without its namespace is one of the server's own.
        const QString value = object->propertyString(QStringLiteral("VELLOX:/") + name);
        // Only a null value leads to the second lookup under the bare name; an empty but non-null
        // one is returned.
        return value.isNull() ? object->propertyString(name) : value;
    };
    makeFooterText(PreferenceController::documentFooter().value_or(QString()), m_isMSWord, lookup, footerText,
                   fields);
}

// Walks the template once, copying plain text and replacing each {field}. The braces do not nest:
// a second "{" inside a field becomes part of its name, and a field still open at the end of the
// template adds nothing.
void DavGuiAction_MakeSpecial::makeFooterText(const QString& footerTemplate, bool isMSWord,
                                              const PropertyLookup& lookup, QString& footerText,
                                              QList<WordField>& fields, const QDateTime& now)
{
    bool inField = false;
    QString field;
    for (const QChar character : footerTemplate) {
        if (!inField) {
            if (character == QLatin1Char('{')) {
                inField = true;
                field.clear();
            } else {
                footerText.append(character);
            }
            continue;
        }
        if (character != QLatin1Char('}')) {
            field.append(character);
            continue;
        }
        inField = false;
        QString key = field.trimmed();
        // The key ends at the first space or backslash, so "Date \@ yyyy" is matched as "date".
        // The whole text stays in field, switches included, for Word to use.
        const qsizetype cut = key.indexOf(QRegularExpression(QStringLiteral("[ \\\\]")));
        if (cut >= 0)
            key.truncate(cut);
        key = key.toLower();
        QString value;
        if (key == QLatin1String("id")) {
            value = lookup(QStringLiteral("VELLOX:/documentid"));
        } else if (key == QLatin1String("version")) {
            value = lookup(QStringLiteral("DAV:/version-name"));
        } else if (key.startsWith(QLatin1String("tag:"))) {
            // The name is taken from field, since key has been cut and put in lower case:
            // "{tag:Client Name}" has the key "tag:client" but looks up "Client Name".
            value = lookup(field.mid(4));
        } else if (isMSWord) {
            // Other fields are left to Word, with a "*" holding the place of each: "A {x} B {y}"
            // becomes "A * B *" with the fields (6, "y") and (2, "x"). This branch stands before
            // time and date, so in a Word file those two become Word fields as well.
            footerText.append(QLatin1Char('*'));
            // The later field first, as the stamp inserts them from the end.
            fields.prepend({int(footerText.size() - 1), field});
            continue;
        } else if (key == QLatin1String("time")) {
            value = timeString(now.time());
        } else if (key == QLatin1String("date")) {
            value = dateString(now.date());
        }
        // An unknown key and a property without a value end alike: the field vanishes and the text
        // around it stays, so "Id: {foo}." becomes "Id: .".
        if (value.isEmpty()) {
            NorvikLog(5, "value for field: {} not found", field.toStdString());
            continue;
        }
        footerText.append(value);
    }
}

QString DavGuiAction_MakeSpecial::timeString(const QTime& time)
{
    // The default locale decides the form, for instance between a 12-hour and a 24-hour clock.
    return QLocale().toString(time, QLocale::ShortFormat);
}

QString DavGuiAction_MakeSpecial::dateString(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString DavGuiAction_MakeSpecial::copyToTemporaryFile()
{
    // A private folder of this process, never a name beside the document (which may be a user's folder).
    const QString base = OCUtils::getTemporaryFolderName();
    QString folder;
    if (!base.isEmpty() && QDir().mkpath(base)) {
        // mkdtemp replaces the six X in place and creates the folder for its owner alone, so the
        // pattern must be a writable buffer and is read back for the real name.
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/special.XXXXXX"));
        if (::mkdtemp(pattern.data()))
            folder = QFile::decodeName(pattern);
    }
    // Worked out before the check because the error title names it.
    const QString target = QDir(folder).filePath(QFileInfo(m_path).fileName());
    if (folder.isEmpty()) {
        showError(QStringLiteral("No private temporary folder could be made."),
                  QStringLiteral("Copying %1 to %2").arg(m_path, target));
        return {};
    }
    NorvikLog(3, "copy {} => {}", m_path.toStdString(), target.toStdString());
    // QFile::copy does not overwrite an existing file; a new folder for each call keeps the name
    // free.
    QFile source(m_path);
    if (!source.copy(target)) {
        showError(source.errorString(), QStringLiteral("Copying %1 to %2").arg(m_path, target));
        return {};
    }
    // The copy takes over the permissions of its source, so without this a read-only document
    // would give a copy that cannot be stamped.
    if (!QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner)) {
        showError(QStringLiteral("The permissions could not be set."),
                  QStringLiteral("Setting file permissions on %1").arg(target));
        return {};
    }
    return target;
}

void DavGuiAction_MakeSpecial::processPDF(const QString& footerText)
{
    const QString copy = copyToTemporaryFile();
    if (copy.isEmpty())
        return;
    Platform::FooterStyle style;
    style.text = footerText;
    style.font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    style.font.setPointSize(s_footerPointSize);
    style.color = PreferenceController::footerTextColor();
    style.pageNumbers = PreferenceController::footerAddPageNumber();
    // An empty string means success. The stamp is made in the copy itself, so after a failure the
    // copy is removed and m_fileURL stays empty.
    if (const QString error = Platform::Pdf::stampFooter(copy, style); !error.isEmpty()) {
        QFile::remove(copy);
        showError(error, QStringLiteral("Stamping %1").arg(QFileInfo(m_path).fileName()));
        return;
    }
    setFileURL(copy);
}

void DavGuiAction_MakeSpecial::processMSWord(const QString& footerText, const QList<WordField>& fields)
{
    // Tested before the copy is made, so that a refusal leaves no file behind. It also stops a
    // ".doc", which onDownloadsFinished counts as Word.
    Platform::Automation* automation = m_davclient ? m_davclient->services().automation : nullptr;
    if (!automation || !automation->canEditDocx() || lowerExtension(m_path) != QLatin1String("docx")) {
        showError(QStringLiteral("not available"), QStringLiteral("Stamping %1").arg(QFileInfo(m_path).fileName()));
        return;
    }
    const QString copy = copyToTemporaryFile();
    if (copy.isEmpty())
        return;
    Platform::DocxFooterJob job;
    job.document = copy;
    job.footerText = footerText;
    // The list goes in as makeFooterText built it, last position first: inserting at 6 before 2
    // leaves the earlier position valid.
    job.fields = fields;
    job.addPageNumber = PreferenceController::footerAddPageNumber();
    job.appendFooter = PreferenceController::appendFooter();
    job.color = PreferenceController::footerTextColor();
    NorvikLog(3, "stamp {} with \"{}\"", copy.toStdString(), footerText.toStdString());
    // The callback holds the action and the copy's path by value, so both are still there if the
    // stamp reports after this method has returned.
    automation->stampDocxFooter(job, [self = shared_from_this(), copy](bool succeeded, const QString& error) {
        if (!succeeded) {
            QFile::remove(copy);
            self->showError(error, QStringLiteral("Stamping %1").arg(QFileInfo(self->m_path).fileName()));
            return;
        }
        self->setFileURL(copy);
    });
}

void DavGuiAction_MakeSpecial::setFileURL(const QString& path)
{
    // Both routes end here, and only after a successful stamp; until then the path is empty, as
    // invoke left it.
    m_fileURL = path;
}

void DavGuiAction_MakeSpecial::showError(const QString& message, const QString& title)
{
    // Only the title, which names the step and the file, goes to the log; the message is for the
    // alert. Without a client there is no alert, and the log entry is all that remains.
    NorvikLog(9, "Print Special Error: {}", title.toStdString());
    m_processor.reset();
    if (m_davclient)
        CommandSupport::ask(m_davclient->services(), title, message, {QStringLiteral("OK")},
                            QStringLiteral("printSpecialErrorAlert"));
}

} // namespace VelLox::App
