#pragma once

#include <QString>

#include <memory>

namespace VelLox::Gui {

// Checks the name typed in the "Save As" answer of the existing-file question: a new name (not the old
// one in another letter case), no folder separators, and nothing of that name in the folder yet.
class SaveAsValidator
{
public:
    static constexpr int s_maxNameLength = 1024;

    static std::shared_ptr<SaveAsValidator> create() { return std::make_shared<SaveAsValidator>(); }

    void setFilename(const QString& name) { m_oldFilename = name; }
    void setFolder(const QString& folder) { m_oldFolder = folder; }
    bool isValidName(const QString& text) const;

private:
    QString m_oldFilename;
    QString m_oldFolder;
};

} // namespace VelLox::Gui
