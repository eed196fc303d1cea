#pragma once

#include "platform/Drag.h"

#include <QtCore/QMimeData>

#include <functional>
#include <memory>

namespace VelLox::Test {

// A drag that ends at once: keeps what was dragged and answers the action the test chose.
class DirectDrag : public Platform::Drag
{
public:
    Qt::DropAction exec(QWidget*, QMimeData* data, Qt::DropActions inside, Qt::DropActions outside) override
    {
        dragged.reset(data);
        offeredInside = inside;
        offeredOutside = outside;
        ++drags;
        return answer;
    }

    // A drop of this drag finds files promised the older way: the names it promises, and what their source
    // does once a drop has asked for them (writes them into the folder, at once or later).
    bool offersOlderPromises(const QMimeData*) const override { return !olderPromises.isEmpty(); }
    QStringList namesOfPromisedFilesDroppedAtDestination(const QMimeData*, const QString& folder) override
    {
        promiseFolder = folder;
        if (writeOlderPromises)
            writeOlderPromises(folder);
        return olderPromises;
    }

    Qt::DropAction answer = Qt::IgnoreAction;
    std::unique_ptr<QMimeData> dragged;
    Qt::DropActions offeredInside;
    Qt::DropActions offeredOutside;
    int drags = 0;
    QStringList olderPromises;
    std::function<void(const QString& folder)> writeOlderPromises;
    QString promiseFolder;
};

} // namespace VelLox::Test
