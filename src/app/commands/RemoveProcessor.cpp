/*
 * Turns a list of objects into delete tasks that run as one titled job. Both processors follow the
 * same order: set up the job, add one described task for each object, then start it. They differ
 * in what a folder means: one deletes it like any other object, the other deletes only its
 * contents.
 */
#include "app/commands/RemoveProcessor.h"

#include "app/commands/CommandSupport.h"

#include "davclient/tasks/RemoveTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"

#include <QObject>

namespace VelLox::Gui {

using CommandSupport::addDescribedTask;

void RemoveProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects)
{
    NorvikLog(3, "RemoveProcessor:start");
    setupTaskWithTitle(QObject::tr("Removing files"));
    for (const GuiDavObjectPtr& object : objects) {
        NorvikLog(3, "AddRemoveTask: {}", object->baseName());
        addDescribedTask(*this, DavClient::RemoveTask::create(davClient()->client(), object->davObject()),
            QObject::tr("Deleting %1").arg(object->baseName()), 1.0);
    }
    // Started after the loop, so the job has all its tasks from the beginning.
    startTask();
    NorvikLog(3, "RemoveProcessor complete");
}

void RemoveContentsProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& title)
{
    NorvikLog(3, "RemoveContentsProcessor:start");
    setupTaskWithTitle(title.isEmpty() ? QObject::tr("Removing files") : title);
    for (const GuiDavObjectPtr& object : objects) {
        // By kind: the collection of a document is the folder it is in, which must not be emptied.
        if (const GuiDavFolderPtr folder = object->isCollection() ? object->asCollection() : nullptr)
            addDescribedTask(*this, DavClient::RemoveContentsTask::create(davClient()->client(), folder->davFolder()),
                QObject::tr("Deleting folder contents of %1").arg(object->baseName()), 100.0);
        else
            addDescribedTask(*this, DavClient::RemoveTask::create(davClient()->client(), object->davObject()),
                QObject::tr("Deleting %1").arg(object->baseName()), 100.0);
    }
    startTask();
    // Logged when startTask returns; the end of the job is reported through the complete block a
    // caller has set.
    NorvikLog(3, "RemoveContentsProcessor complete");
}

} // namespace VelLox::Gui
