#pragma once

#include "app/details/DetailCommonTagViewBase.h"

#include <QStringList>

#include <optional>

namespace VelLox::App {

// The common facts of a folder: its own facts, the tag values set on it in the order it prescribes, its
// columns, the tags its documents must carry and its template. Main thread.
class DetailFolderTagView : public DetailCommonTagViewBase
{
    Q_OBJECT

public:
    DetailFolderTagView(Gui::GuiDavClient* davClient, const Gui::GuiDavObjectPtr& davFolder,
                        QuickLookSource delegate, QObject* parent = nullptr);

    bool isUpdated() const;
    void addShowingTags();
    bool walkFileProperties(const Gui::PropertyDefArray& tags, const QString& group, int depth,
                            QList<Gui::OCPropertyDefPtr>& relevantTags) const;
    static bool isTagRelevant(const Gui::OCPropertyDef& definition) { return definition.isAvailableAsFolderTag(); }
    bool containsTag(const QString& tagName) const override;
    // Nullopt until "Tags set against this folder" was built.
    const std::optional<QStringList>& shownTags() const { return m_shownTags; }

protected:
    void addContent() override;

private:
    std::optional<QStringList> m_shownTags;
};

} // namespace VelLox::App
