#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace VelLox::Gui {
class TaskProcessor;
class ViewObjectProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// Compares the remembered start document with the selected one in the configured comparer. Files not
// local are downloaded first; files the comparer may not read as they are (read-only, very long paths)
// are copied into a private temporary folder, removed when the comparer has exited. The command keeps
// itself alive through its steps. Main thread.
class GuiAction_compare : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_compare>
{
public:
    // Paths this long or longer are compared through a copy.
    static constexpr int s_longPath = 241;

    static std::shared_ptr<GuiAction_compare> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_compare(Gui::GuiActionController* controller);
    ~GuiAction_compare() override;

    // "Compare Not Started", or "Compare to" / "Force Compare to" the quoted start name.
    QString title() override;
    bool can() override;
    void invoke() override;
    void onCompare2();
    void onCompare3();

    // What the start URL's path leads to in the cached tree, a folder too; null when not cached.
    static Gui::GuiDavObjectPtr findStart(Gui::GuiDavClient& client, const QString& startUrl);

    const QString& filename1() const { return m_filename1; }
    const QString& filename2() const { return m_filename2; }
    const QString& tempFolder() const { return m_tempFolder; }

private:
    void alert(const QString& title, const QString& message, const QStringList& buttons, const QString& name,
               int* answer = nullptr);
    // Starts a download of the object into the folder of `path`; `next` runs when it has ended.
    void download(const Gui::GuiDavObjectPtr& object, const QString& path, const QString& title,
                  void (GuiAction_compare::*next)());
    // A private copy of the file under the temporary folder's `slot`, with the permissions; empty on failure.
    QString copyForComparer(const QString& file, const QString& slot, QFile::Permissions permissions);
    void removeFolders();

    std::shared_ptr<Gui::ViewObjectProcessor> m_processor;
    Gui::GuiDavObjectPtr m_start;
    Gui::GuiDavObjectPtr m_selected;
    QString m_filename1;
    QString m_filename2;
    QString m_tempFolder;
    QStringList m_foldersToDelete;
};

} // namespace VelLox::App
