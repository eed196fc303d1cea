// The Create button of the master chooser: values, placeholders, the copy and its merge.
#include "app/masters/DocumentTemplatesController.h"

#include "app/masters/DocxParser.h"
#include "app/masters/MasterSupport.h"
#include "app/masters/MergeRun.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/tags/TagEditController.h"
#include "platform/Automation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

namespace VelLox::App {

// Every std::exception from the parser ends here, so callers can tell two cases apart: nullopt
// means the file could not be read, while an empty list means it was read and holds no
// placeholders. onCreate() uses it for the master and passes it to expandFields() for further
// paths.
std::optional<QStringList> DocumentTemplatesController::getMergeFieldsForPath(const QString& path)
{
    try {
        return DocxParser::getMergeFields(path);
    } catch (const std::exception& e) {
        NorvikLog(3, "Caught exception in getMergeFieldForPath: {}", e.what());
        return std::nullopt;
    }
}

// Walks from the chosen collection up through its parents until parent() is null, handing the run
// one batch of values per folder, nearest folder first. Does nothing without a live connection and
// client.
void DocumentTemplatesController::collectFolderValues(MergeRun& run)
{
    if (!m_connection || !m_connection->client())
        return;
    const auto client = m_connection->client();
    for (Gui::GuiDavFolderPtr folder = m_collection; folder; folder = folder->parent()) {
        const auto core = folder->davObject();
        if (core->needsFullUpdate(s_folderReadAge)) {
            m_connection->forceFullUpdate(folder);
            try {
                // A failed wait is only logged. The loop then goes on with whatever properties the
                // folder already holds, so one unreadable parent does not stop the Create.
                m_connection->runServingEvents([&] { client->waitAll(); }, false);
            } catch (const std::exception& e) {
                NorvikLog(7, "Reading the merge tags of {}: {}", folder->decodedPath(), e.what());
            }
        }
        MergeRun::NamedTexts properties;
        {
            // The lock covers just the reading of the property map. The texts are copied out under
            // it, and the run gets them after it is released.
            std::lock_guard lock(core->propertyMutex());
            for (const auto& [name, value] : core->getProperties()) {
                const QString key = QString::fromStdString(name.str());
                if (!key.startsWith(MergeRun::s_mergePrefix))
                    continue;
                // A null value reads as empty: it must not throw out of the Create button's handler.
                properties.append(
                    {key, Gui::OCUtils::stringToNSString(value ? value.getUtf8() : std::string())});
            }
        }
        run.addFolderValues(properties);
    }
}

// Works in stages: collect values, ask about gaps, copy the master, then merge. The sheet ends at
// the first stage that leaves nothing more to do, and a declined question returns before any copy
// exists.
void DocumentTemplatesController::onCreate()
{
    if (m_merging)
        return;
    createButton_->setEnabled(false);
    // m_folder is pointed at the copy's folder further down, so the master's place is kept here
    // for mergeFinished() to restore.
    m_masterFolder = m_folder;
    const QString master = m_folder + QLatin1Char('/') + m_documentname;

    MergeRun::MergeTags mergeTags;
    const Gui::PropertyDefArray definitions = m_connection ? m_connection->allMetaTags() : Gui::PropertyDefArray();
    for (const auto& definition : definitions.items())
        if (definition && definition->tagName().startsWith(MergeRun::s_mergePrefix))
            mergeTags.insert(definition->tagName(), definition->displayName());

    const QString name = getDocumentName();
    MergeRun run(m_language, mergeTags);
    // Values are gathered only for a .docx name, in any letter case, and only when the connection
    // defines at least one tag with the merge prefix. Otherwise nothing is added to the run.
    if (name.toLower().endsWith(QLatin1String(".docx")) && !mergeTags.isEmpty()) {
        Properties::PropPatchProperties typed;
        tagsController_->getProperties(typed);
        MergeRun::NamedTexts typedTexts;
        for (const auto& [tagName, text] : typed.get_stringProps())
            typedTexts.append({QString::fromStdString(tagName), Gui::OCUtils::stringToNSString(text)});
        const QMap<QString, QString> personal = m_personalValues ? m_personalValues() : QMap<QString, QString>();
        // The personal values are handed over twice, before the folder values with true and after
        // them with false, so the order of these four calls is part of the result.
        run.addTypedValues(typedTexts);
        run.addPersonalValues(personal, true);
        collectFolderValues(run);
        run.addPersonalValues(personal, false);
        const std::optional<QStringList> fields = getMergeFieldsForPath(master);
        run.removeEmptyValues();
        if (fields) {
            run.expandFields(fields, [this](const QString& path) { return getMergeFieldsForPath(path); });
            QString message;
            if (!run.missing().isEmpty())
                message = tr("The following placeholders expect values:%1").arg(run.missing());
            // The blank line is added only when missing placeholders are already listed, so a
            // message about failed scripts alone does not start with empty lines.
            if (!run.failed().isEmpty())
                message += (message.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                           tr("These snippet scripts failed; their places will read %1:%2")
                               .arg(MergeRun::s_errorValue, run.failed());
            if (!message.isEmpty() &&
                !ask(tr("Value Not Set"),
                     message +
                         tr("\n\nIf you continue there will be merge values that won't be satisfied"))) {
                createButton_->setEnabled(true);
                return;
            }
        } else if (!run.folderMissing().isEmpty() &&
                   !ask(tr("Folder Hierarchy has Missing Values"),
                        tr("The following placeholders expect values:\n   * %1\n\nIf you continue there may be merge "
                           "values that won't be satisfied")
                            .arg(run.folderMissing()))) {
            createButton_->setEnabled(true);
            return;
        }
    }

    // With the name unchanged and nothing to fill in, the master itself is the result: no copy is
    // made and m_folder still names the master's folder.
    if (name == m_documentname && run.values().isEmpty()) {
        endSheet(true);
        return;
    }

    // The copy goes into a folder of this run's own, so clearing its place touches nothing else.
    QString failure;
    const QString base = Gui::OCUtils::userTemporaryFolder();
    auto folder = std::make_unique<QTemporaryDir>(
        (base.isEmpty() ? QDir::tempPath() : base) + QStringLiteral("/master-XXXXXX"));
    const QString copy = folder->isValid() ? folder->filePath(name) : QString();
    if (!folder->isValid()) {
        failure = folder->errorString();
    } else if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
               name == QLatin1String("..")) {
        // The name is joined to the private folder's path. An empty name or "." would mean the
        // folder itself, and a slash or ".." could lead out of it.
        failure = tr("The document name is INVALID");
    } else {
        NorvikLog(3, "copy {} => {}", master, copy);
        QFile source(master);
        if (!source.copy(copy)) {
            failure = source.errorString();
        } else {
            // QFile::copy() carries the master's permissions over, so a read-only master gives a
            // read-only copy. Write permission must therefore come before open(), and open()
            // before setFileTime(), which needs an open file.
            QFile written(copy);
            // Creation dates cannot be set here; the modification date says when the document was made.
            if (!written.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                !written.open(QIODevice::ReadWrite) ||
                !written.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
                failure = written.errorString();
        }
    }
    if (!failure.isEmpty()) {
        NorvikLog(9, "DocumentTemplatesController: Error: {} in copying file to temp", failure);
        showAlert(m_services, tr("Error in copying file to temp..."), failure);
        return;
    }
    // QTemporaryDir deletes its directory when destroyed, so the member must take it over here for
    // the copy to outlast this function.
    m_tempFolder = std::move(folder);
    m_folder = m_tempFolder->path();
    // Only the name differs from the master's, so the plain copy is already the finished document.
    if (run.values().isEmpty()) {
        endSheet(true);
        return;
    }
    if (!m_services.automation || !m_services.automation->canEditDocx()) {
        showAlert(
            m_services, tr("VelLox Warning"),
            tr("You have defined some potential Word Merge fields in this folder or one of its parents but "
               "you don't appear to have Word.\n\nAny Merge fields in the document will be left unchanged"));
        // Without a Word engine the sheet still ends accepted, with the copy's placeholders as
        // they were in the master.
        endSheet(true);
        return;
    }
    startMerge(run.mergeJob(copy));
}

// Leaves m_tempFolder null, so a second call returns null. The directory then lives as long as the
// caller keeps the pointer.
std::unique_ptr<QTemporaryDir> DocumentTemplatesController::takeCopyFolder()
{
    return std::move(m_tempFolder);
}

void DocumentTemplatesController::startMerge(const Platform::DocxMergeJob& job)
{
    NorvikLog(3, "merge {}: {} snippets, {} replacements, {} passes", job.document, job.snippets.size(),
              job.replacements.size(), job.repeatCount);
    // While this is set, onCreate() returns at once. Cancel stays disabled too, until
    // mergeFinished() clears both.
    m_merging = true;
    createButton_->setEnabled(false);
    tagsCancelButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The job may end after the dialog is destroyed. The QPointer is null by then and the result
    // is dropped.
    QPointer<DocumentTemplatesController> self(this);
    m_services.automation->mergeDocx(job, [self](bool succeeded, const QString& text) {
        if (self)
            self->mergeFinished(succeeded, text);
    });
}

void DocumentTemplatesController::mergeFinished(bool succeeded, const QString& errorText)
{
    m_merging = false;
    tagsCancelButton->setEnabled(true);
    unsetCursor();
    if (succeeded) {
        // Text that comes with a success is only a warning for the log; the merged copy is still
        // accepted.
        if (!errorText.isEmpty())
            NorvikLog(7, "Problem with merge: {}", errorText);
        endSheet(true);
        return;
    }
    // Nothing half merged is uploaded: the sheet stays and Create may be pressed again.
    NorvikLog(9, "DocumentTemplatesController: merge failed: {}", errorText);
    // Resetting the pointer deletes the directory with the copy in it. m_folder must go back to
    // the master's folder as well, or the next onCreate() would look for the master in the deleted
    // one.
    m_tempFolder.reset();
    m_folder = m_masterFolder;
    showAlert(m_services, tr("The document could not be merged"), errorText);
    createButton_->setEnabled(true);
}

} // namespace VelLox::App
