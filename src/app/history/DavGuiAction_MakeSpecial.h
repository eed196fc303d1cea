#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace VelLox::Gui {
class GuiDavClient;
class TaskProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// The base of the footer-stamped commands: one document or version made local (a working or cached copy
// only when it is the server's content, else downloaded into the cache), copied into a private temporary
// folder, stamped with the footer of the preferences (a PDF by the PDF service, a .docx by Automation),
// and handed to the subclass through setFileURL. A copy or stamp that fails is shown and the command
// stops: nothing unstamped is handed on. The copy stays in the process's temporary folder until quit.
// The command keeps itself alive through its steps. Main thread.
class DavGuiAction_MakeSpecial : public Gui::DavGuiAction,
                                 public std::enable_shared_from_this<DavGuiAction_MakeSpecial>
{
public:
    // A field of a Word footer: where its "*" stands in the footer text (from 0) and the field's text.
    using WordField = QPair<int, QString>;
    // A property's text by qualified name; null when it has none.
    using PropertyLookup = std::function<QString(const QString& qualifiedName)>;

    explicit DavGuiAction_MakeSpecial(Gui::GuiActionController* controller);
    ~DavGuiAction_MakeSpecial() override;

    bool can() override;
    void invoke() override;
    // A footer is set and the object's kind can be stamped here: a PDF, or a .docx when Automation edits
    // them.
    static bool canStamp(Gui::GuiDavClient& client, const Gui::GuiDavObjectPtr& object);
    // The local file is there (or the download failed: `complete` false).
    void onDownloadsFinished(bool complete);

    // Expands the footer template: {ID}, {VERSION}, {tag:Name}, and {DATE}/{TIME} (Word's own fields in a
    // Word document, the short local date and time otherwise). `fields` lists the Word fields last first.
    // The date and time are those of `now`, read once so that the two agree.
    static void makeFooterText(const QString& footerTemplate, bool isMSWord, const PropertyLookup& lookup,
                               QString& footerText, QList<WordField>& fields,
                               const QDateTime& now = QDateTime::currentDateTime());
    void makeFooterText(QString& footerText, QList<WordField>& fields) const;

    static QString timeString(const QTime& time);
    static QString dateString(const QDate& date);

    const QString& fileURL() const { return m_fileURL; }
    bool isMSWord() const { return m_isMSWord; }
    bool isPDF() const { return m_isPDF; }
    const Gui::GuiDavObjectPtr& davob() const { return m_davob; }
    Gui::GuiDavClient* davclient() const;

protected:
    // The stamped copy, once per run. Subclasses call the base first.
    virtual void setFileURL(const QString& path);
    // Logs and shows an error and ends the run.
    void showError(const QString& message, const QString& title);
    QWidget* parentWindow() const;

private:
    QString copyToTemporaryFile();
    void processPDF(const QString& footerText);
    void processMSWord(const QString& footerText, const QList<WordField>& fields);

    QString m_path;
    std::shared_ptr<Gui::TaskProcessor> m_processor;
    bool m_isMSWord = false;
    bool m_isPDF = false;
    QString m_fileURL;
    Gui::GuiDavObjectPtr m_davob;
    QPointer<Gui::GuiDavClient> m_davclient;
};

} // namespace VelLox::App
