/*
 * Finds out which mandatory tags a folder template leaves without a value, and asks the user for
 * them. The static tagsToAsk comes first: it downloads the template file in a task, parses it and
 * returns one entry for each folder with open tags. A dialog is then built for one folder name and
 * one list of tags, and answers() gives the entered values as properties. The dialog and the
 * download share no state.
 */
#include "app/folders/TemplateTagsQuestion.h"

#include "app/templates/TemplateFile.h"
#include "common/XML_Document.h"
#include "davclient/client/ClientGET.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tags/TagEditController.h"
#include "netlib/URL.h"

#include <cryptopp/filters.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <mutex>

namespace VelLox::App {

namespace {

constexpr int s_minimumWidth = 480;
constexpr int s_minimumHeight = 260;

} // namespace

TemplateTagsQuestion::TemplateTagsQuestion(const Platform::Services& services, Gui::GuiDavClient* client,
                                           const QString& templateName, const QString& folderName,
                                           const QStringList& tags, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TemplateTagsQuestion"));
    setWindowTitle(tr("Tags of the New Folder"));
    setMinimumSize(s_minimumWidth, s_minimumHeight);
    auto* heading = new QLabel(
        tr("The template \"%1\" asks for these tags of the folder \"%2\":").arg(templateName, folderName),
        this);
    heading->setObjectName(QStringLiteral("headingText"));
    // The names are put into the text as they are. Plain text keeps a name containing markup
    // characters from being shown as formatting.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    m_tags = new Gui::TagEditController(services, this);
    m_tags->setConnection(client);
    m_tags->forgetPreviousAnswers();
    m_tags->setRunMode(1);
    m_tags->refresh();
    // Every tag shown is added as mandatory with an empty value, so OK waits until it is filled
    // in. A tag the controller does not support cannot be entered here and is noted in
    // m_notOffered instead of blocking the dialog.
    for (const QString& tag : tags) {
        if (m_tags->isSupportedTag(tag))
            m_tags->addTag(tag, QString(), true);
        else
            m_notOffered << tag;
    }
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_tags, 1);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The tags are checked once more at the click, so accepting does not depend on the button's
    // state alone.
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        if (m_tags->areAllTagsValid())
            accept();
    });
    // Set after the tags were added, so the notifier covers later changes only. The line below
    // gives the button its first state.
    m_tags->setNotifier([this](bool allValid) { m_okButton->setEnabled(allValid); });
    m_okButton->setEnabled(m_tags->areAllTagsValid());
}

Properties::PropPatchProperties TemplateTagsQuestion::answers() const
{
    Properties::PropPatchProperties answers;
    m_tags->getProperties(answers);
    return answers;
}

// Returns nullopt with a text in reason when the template could not be fetched or read. An empty
// list is a success and means that there is nothing to ask.
std::optional<QList<TemplateTagsQuestion::FolderTags>>
TemplateTagsQuestion::tagsToAsk(Gui::GuiDavClient& client, const QString& templateFile, QString& reason)
{
    const auto core = client.client();
    if (!core) {
        reason = tr("Not connected to server");
        return std::nullopt;
    }
    UrlName path = Extension::Template::getDefinitionFolderUrl();
    // The file name is encoded as a single path component, so special characters in it do not
    // alter the rest of the URL.
    path.addPath(Net::urlPathComponentEncode(templateFile.toStdString()));
    Net::URL url = core->getURL();
    url.setPath(path.str());
    struct Read
    {
        std::mutex mutex;
        std::string body;
        std::optional<std::string> error;
    };
    // Shared with the task, because this method can give up waiting and return while the worker is
    // still running. The worker then writes into memory that it still owns a part of.
    auto read = std::make_shared<Read>();
    auto task = DavClient::LambdaMonitoredTask::create([core, url, read](DavClient::LambdaMonitoredTask*) {
        // The download goes into a local string without holding the mutex. The shared body is set
        // only after success, so a partial download is never passed on.
        std::string body;
        try {
            CryptoPP::StringSink sink(body);
            DavClient::ClientGET::send(core->getConnection(), url, &sink, nullptr);
        } catch (const std::exception& error) {
            std::lock_guard lock(read->mutex);
            read->error = error.what();
            return;
        }
        std::lock_guard lock(read->mutex);
        read->body = std::move(body);
    });
    // Both a task that did not start and a wait that ended early lead here. The task is cancelled,
    // as its result is no longer wanted.
    if (!client.startTask(task) || !client.nonBlockingWaitAllWithWarnAfter(0)) {
        task->cancel();
        reason = tr("The server did not answer in time.");
        return std::nullopt;
    }
    std::lock_guard lock(read->mutex);
    if (read->error) {
        reason = QString::fromStdString(*read->error);
        return std::nullopt;
    }
    auto document = std::make_unique<XML_Document>();
    try {
        document->fromBytes(read->body);
    } catch (const std::exception& error) {
        reason = QString::fromStdString(error.what());
        return std::nullopt;
    }
    auto file = TemplateFile::create();
    file->parse(std::move(document));
    QList<FolderTags> asked;
    // Every folder the template makes is asked for: a sub-folder's own demands too, each for that folder.
    const std::function<void(const TemplateFolder&, const QString&)> walk = [&](const TemplateFolder& folder,
                                                                                const QString& path) {
        QStringList names;
        // A tag is asked for when it is mandatory and the template gives it no value. One listed
        // twice in the same folder is asked for once.
        for (const TemplateProperty& tag : folder.objectProperties)
            if (tag.mandatory && tag.propertyValue.empty() &&
                !names.contains(QString::fromStdString(tag.metatagName)))
                names << QString::fromStdString(tag.metatagName);
        // A folder without open tags gets no entry, but its sub-folders are still visited.
        if (!names.isEmpty())
            asked.append({path, names});
        for (const auto& child : folder.childObjects) {
            // The cast gives null for children that are not folders. A folder without a name is
            // skipped with everything below it, since no path can be formed for it.
            const auto* sub = dynamic_cast<const TemplateFolder*>(child.get());
            if (!sub || child->name().empty())
                continue;
            const QString name = QString::fromStdString(child->name());
            walk(*sub, path.isEmpty() ? name : path + QLatin1Char('/') + name);
        }
    };
    // A file without a root folder leaves the list empty, so nothing is asked.
    if (file->templateRoot)
        walk(*file->templateRoot, QString());
    NorvikLog(3, "The template {} asks for the tags of {} folders", templateFile, asked.size());
    return asked;
}

} // namespace VelLox::App
