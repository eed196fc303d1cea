#pragma once

#include <QString>

#include <memory>

namespace VelLox::DavClient {
class DavCollection;
class DavDocument;
class DavObject;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

// What a merge variant makes of each finding of the planning walk. Called on the walk's thread; each call
// adds at most one task to the run.
class MergeProcessorDelegate
{
public:
    virtual ~MergeProcessorDelegate() = default;

    // A source with no same-named item in its target folder.
    virtual void performAction(const std::shared_ptr<DavClient::DavObject>& object,
                               const std::shared_ptr<DavClient::DavCollection>& destination) = 0;
    // A source document whose same-named destination document differs.
    virtual void performMergeAction(const std::shared_ptr<DavClient::DavDocument>& document,
                                    const std::shared_ptr<DavClient::DavCollection>& destination) = 0;
    // A source document equal to its same-named destination document.
    virtual void performUnchangedAction(const std::shared_ptr<DavClient::DavDocument>& document) = 0;
    // A source folder with a same-named destination folder, after its contents were walked.
    virtual void processFolder(const std::shared_ptr<DavClient::DavCollection>& folder, bool hadChanges) = 0;
    virtual QString title() const = 0;
};

} // namespace VelLox::Gui
