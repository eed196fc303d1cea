/*
 * Turns a folder's template properties and a list of document names into the entries, selection
 * and warning of a combo box. The properties must be collected first, since a refill filters by
 * the mandatory names and preselects the preferred one. Each refill rebuilds the entries from
 * nothing, with the file name as item data; a noted user choice is stored as that file name and so
 * outlives the rebuild.
 */
#include "app/folders/FolderTemplateChooser.h"

#include "guilib/bridge/NorvikLog.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace VelLox::App {

FolderTemplateChooser::FolderTemplateChooser(QComboBox* templatePopup, QLabel* templateWarning)
    : m_templatePopup(templatePopup), m_templateWarning(templateWarning)
{
    m_mandatoryTemplates.reserve(10);
}

// Adds to what earlier calls stored: the first non-empty preferred text wins, while mandatory
// texts pile up.
void FolderTemplateChooser::setFolder(const std::vector<std::pair<QString, QString>>& properties)
{
    for (const auto& [name, text] : properties) {
        if (name == s_preferredProperty) {
            if (m_preferredTemplate.isEmpty())
                m_preferredTemplate = text;
            else
                NorvikLog(7, "Multiple preferred-templates defined... ignoring");
        } else if (name == s_mandatoryProperty) {
            m_mandatoryTemplates << text;
        }
    }
}

void FolderTemplateChooser::updateWithTemplateFolder(const std::optional<QStringList>& documentNames)
{
    if (!m_templatePopup)
        return;
    m_templatePopup->clear();
    // This entry carries no item data, which is how selectedTemplate tells it from a file.
    if (m_mandatoryTemplates.isEmpty())
        m_templatePopup->addItem(QObject::tr("No Template"));
    if (!documentNames) {
        m_templatePopup->setEnabled(false);
        return;
    }
    QStringList files;
    for (const auto& name : *documentNames) {
        // The ending has 13 characters, so a file named just ".template.xml" is skipped: its title
        // would be empty.
        if (name.size() <= s_templateEnding.size())
            continue;
        if (!name.endsWith(s_templateEnding)) {
            NorvikLog(3, "Not a template: {}", name);
            continue;
        }
        const QString templateName = name.left(name.size() - s_templateEnding.size());
        NorvikLog(3, "Template: {}", templateName);
        if (m_mandatoryTemplates.isEmpty() ||
            m_mandatoryTemplates.contains(templateName, Qt::CaseInsensitive))
            files << name;
    }
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    int preselection = -1;
    // An empty stored choice stands for "No Template", which is entry 0 when offered; with
    // mandatory templates it is not, and the choice lapses.
    int userChoice = m_userChoice && m_userChoice->isEmpty() && m_mandatoryTemplates.isEmpty() ? 0 : -1;
    for (const auto& file : files) {
        const QString title = file.left(file.size() - s_templateEnding.size());
        m_templatePopup->addItem(title, file);
        if (title.compare(m_preferredTemplate, Qt::CaseInsensitive) == 0)
            preselection = m_templatePopup->count() - 1;
        if (m_userChoice && file == *m_userChoice)
            userChoice = m_templatePopup->count() - 1;
    }
    QString warning;
    // "No Template" is absent here, so the count is that of the matching files: mandatory A and B
    // with only A.template.xml give 1 against 2.
    if (!m_mandatoryTemplates.isEmpty() && m_templatePopup->count() != m_mandatoryTemplates.size())
        warning = QStringLiteral("Not all mandatory templates exist!\n");
    if (preselection < 0 && !m_preferredTemplate.isEmpty())
        warning += QStringLiteral("Unable to find preferred template");
    // The user's pick beats the preferred template. With neither, the combo box stays on the first
    // entry, which it selected when that was added.
    if (const int chosen = userChoice >= 0 ? userChoice : preselection; chosen >= 0)
        m_templatePopup->setCurrentIndex(chosen);
    if (m_templateWarning && warning.isEmpty()) {
        m_templateWarning->setToolTip(QString());
        m_templateWarning->hide();
    }
    if (!warning.isEmpty() && m_templateWarning) {
        m_templateWarning->setText(
            QStringLiteral("*** Warning:There are issues with Available Templates ***"));
        m_templateWarning->setToolTip(warning);
        m_templateWarning->show();
    }
    m_templatePopup->setEnabled(!files.isEmpty());
}

void FolderTemplateChooser::noteUserChoice()
{
    // Missing item data becomes an empty string, so having picked "No Template" stays distinct
    // from never having picked.
    if (m_templatePopup && m_templatePopup->currentIndex() >= 0)
        m_userChoice = selectedTemplate().value_or(QString());
}

std::optional<QString> FolderTemplateChooser::selectedTemplate() const
{
    if (!m_templatePopup || m_templatePopup->currentIndex() < 0)
        return std::nullopt;
    const QVariant file = m_templatePopup->currentData();
    if (!file.isValid())
        return std::nullopt;
    return file.toString();
}

} // namespace VelLox::App
