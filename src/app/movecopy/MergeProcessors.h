#pragma once

#include "app/movecopy/MergeProcessorBase.h"

namespace VelLox::Gui {

// The merge of a move: new items moved, differing documents' versions combined onto their namesakes and
// the sources removed, equal documents removed, merged folders removed when empty (or whole when nothing in
// them differed).
class MergeMoveProcessor : public MergeProcessorDelegate, public MergeProcessorBase
{
public:
    explicit MergeMoveProcessor(GuiDavClient& client);

    void performAction(const std::shared_ptr<DavClient::DavObject>& object,
                       const std::shared_ptr<DavClient::DavCollection>& destination) override;
    void performMergeAction(const std::shared_ptr<DavClient::DavDocument>& document,
                            const std::shared_ptr<DavClient::DavCollection>& destination) override;
    void performUnchangedAction(const std::shared_ptr<DavClient::DavDocument>& document) override;
    void processFolder(const std::shared_ptr<DavClient::DavCollection>& folder, bool hadChanges) override;
    QString title() const override;

protected:
    QString mergedNote(const QString& name, const QString& namesake, const QString& folder) const override;
    QString unchangedNote(const QString& name, const QString& namesake, const QString& folder) const override;
    bool removesSources() const override { return true; }
};

// The copies leave the sources alone: nothing is removed, equal or not.
class MergeCopyDelegate : public MergeProcessorDelegate
{
public:
    void performUnchangedAction(const std::shared_ptr<DavClient::DavDocument>&) override {}
    void processFolder(const std::shared_ptr<DavClient::DavCollection>&, bool) override {}
};

// The merge of a copy with all versions: the sources stay.
class MergeDeepCopyProcessor : public MergeCopyDelegate, public MergeProcessorBase
{
public:
    explicit MergeDeepCopyProcessor(GuiDavClient& client);

    void performAction(const std::shared_ptr<DavClient::DavObject>& object,
                       const std::shared_ptr<DavClient::DavCollection>& destination) override;
    void performMergeAction(const std::shared_ptr<DavClient::DavDocument>& document,
                            const std::shared_ptr<DavClient::DavCollection>& destination) override;
    QString title() const override;
};

// The merge of a copy of the latest version: a differing document becomes one new version of its
// namesake; documents are compared by their latest state only.
class MergeShallowCopyProcessor : public MergeCopyDelegate, public MergeProcessorBase
{
public:
    explicit MergeShallowCopyProcessor(GuiDavClient& client);

    void performAction(const std::shared_ptr<DavClient::DavObject>& object,
                       const std::shared_ptr<DavClient::DavCollection>& destination) override;
    void performMergeAction(const std::shared_ptr<DavClient::DavDocument>& document,
                            const std::shared_ptr<DavClient::DavCollection>& destination) override;
    QString title() const override;
    bool haveDocumentsChanged(const std::shared_ptr<DavClient::DavDocument>& document,
                              const std::shared_ptr<DavClient::DavDocument>& other) override;

protected:
    QString mergedNote(const QString& name, const QString& namesake, const QString& folder) const override;
};

} // namespace VelLox::Gui
