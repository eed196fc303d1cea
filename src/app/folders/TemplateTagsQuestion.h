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
    QPushButton* okButton() const { return m_okButton; }
    Gui::TagEditController* tags() const { return m_tags; }

    // The names of the tags that the template's top folder leaves to be given, read from the server now
    // (a job of the connection's queue, waited for with events served). Empty optional, with the reason,
    // when the template could not be read.
    static std::optional<QStringList> tagsToAsk(Gui::GuiDavClient& client, const QString& templateFile,
                                                QString& reason);

private:
    Gui::TagEditController* m_tags = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace VelLox::App
