#pragma once

#include "davlib/PropPatchProperties.h"
#include "platform/Services.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QPushButton;

namespace VelLox::Gui {
class GuiDavClient;
class TagEditController;
} // namespace VelLox::Gui

namespace VelLox::App {

// The tags a folder template leaves to be given (marked mandatory, without a value), asked for before a
// folder is made from it. OK stays off until every one has a value its definition accepts; Escape and
// the close box cancel, and then no folder is made.
class TemplateTagsQuestion : public QDialog
{
    Q_OBJECT

public:
    TemplateTagsQuestion(const Platform::Services& services, Gui::GuiDavClient* client,
                         const QString& templateName, const QString& folderName, const QStringList& tags,
                         QWidget* parent = nullptr);

    // The values given, one per tag.
    Properties::PropPatchProperties answers() const;
    // The tags asked for that the folder-tag table does not offer (not a folder tag, or deleted from the
    // tag definitions): no row asks for them.
    const QStringList& notOffered() const { return m_notOffered; }
    QPushButton* okButton() const { return m_okButton; }
    Gui::TagEditController* tags() const { return m_tags; }

    // The tags one folder of the template leaves to be given; `path` is the folder's place below the new
    // folder, empty for the new folder itself ("Plans/Drafts" for a sub-folder of a sub-folder).
    struct FolderTags
    {
        QString path;
        QStringList tags;
    };
    // The tags that the template's folders (its top folder first, then each sub-folder, depth first) leave
    // to be given, read from the server now (a job of the connection's queue, waited for with events
    // served); folders that leave none are not listed. Empty optional, with the reason, when the template
    // could not be read.
    static std::optional<QList<FolderTags>> tagsToAsk(Gui::GuiDavClient& client, const QString& templateFile,
                                                      QString& reason);

private:
    Gui::TagEditController* m_tags = nullptr;
    QPushButton* m_okButton = nullptr;
    QStringList m_notOffered;
};

} // namespace VelLox::App
