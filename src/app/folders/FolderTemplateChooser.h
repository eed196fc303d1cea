#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;

namespace VelLox::App {

// Fills the template pop-up of the New Folder dialog from the templates folder and the parent's template
// properties: the mandatory templates limit the choice, the preferred one is preselected. Main thread.
class FolderTemplateChooser
{
public:
    static inline const QString s_templateEnding = QStringLiteral(".template.xml");
    static inline const QString s_preferredProperty = QStringLiteral("VELLOX:/preferred-template");
    static inline const QString s_mandatoryProperty = QStringLiteral("VELLOX:/mandatory-template");

    FolderTemplateChooser(QComboBox* templatePopup, QLabel* templateWarning);

    // The parent's properties (name, text) in stored order.
    void setFolder(const std::vector<std::pair<QString, QString>>& properties);
    // The file names of the templates folder's documents; nothing when there is no templates folder.
    void updateWithTemplateFolder(const std::optional<QStringList>& documentNames);
    // The selected template's file name, or nothing for "No Template" or an empty pop-up.
    std::optional<QString> selectedTemplate() const;
    // The user picked the pop-up's current entry: a later refill keeps it while it is still offered.
    void noteUserChoice();

    const QStringList& mandatoryTemplates() const { return m_mandatoryTemplates; }
    const QString& preferredTemplate() const { return m_preferredTemplate; }

private:
    QPointer<QComboBox> m_templatePopup;
    QPointer<QLabel> m_templateWarning;
    QStringList m_mandatoryTemplates;
    QString m_preferredTemplate;
    // The file name the user picked (empty: "No Template"); nothing until the user picks.
    std::optional<QString> m_userChoice;
};

} // namespace VelLox::App
