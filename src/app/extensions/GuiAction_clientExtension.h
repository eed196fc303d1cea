#pragma once

#include "guilib/scripts/ServerProgramRunner.h"

#include "davlib/PropPatchProperties.h"
#include "app/commands/CommandSupport.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <functional>
#include <memory>

class QTemporaryDir;

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox {
class XML_Document;
}

namespace VelLox::Gui {

class ClientExtensionTransfers;

// A menu command an administrator defines in "Client Extensions/": when it is offered (selection rules)
// and what it does (run programs, shell scripts on each selected object, the client's own transfers).
// Programs start only through ServerProgramRunner. Main thread.
class GuiAction_clientExtension : public GuiAction
{
public:
    static std::shared_ptr<GuiAction_clientExtension> create(const Platform::Services& services);
    explicit GuiAction_clientExtension(const Platform::Services& services);
    ~GuiAction_clientExtension() override;

    // Reads the definition (kept parsed for the object's life); true when it parsed.
    bool loadFromFile(const QString& path);
    bool isAddIn() const { return m_addin; }
    // Whether the controller's selection fits the selection rules.
    bool isVisible();

    bool can() override;
    void invoke() override;
    QString title() override { return m_extensionTitle; }
    GuiActionController* controller() const override { return m_controller; }
    void setController(GuiActionController* controller) { m_controller = controller; }

    // Where internal actions find the transfers; none: internal actions end the object's chain.
    void setTransfers(ClientExtensionTransfers* transfers) { m_transfers = transfers; }
    // The main window's answer to whether a document may be created where the focus is.
    void setCanCreateDocument(std::function<bool()> canCreateDocument)
    {
        m_canCreateDocument = std::move(canCreateDocument);
    }
    // Whether an invocation waits for a transfer.
    bool isWaiting() const { return m_waitingForRow > 0; }

    // Leading decimal integer after blanks and a sign; 0 when none.
    static std::int32_t readInteger(const QString& text);
    // True when, after blanks, a sign and leading zeros, the first character is Y, y, T, t or 1 to 9.
    static bool readBoolean(const QString& text);
    // The counter "text (m of n)" for more than one object.
    QString appendMofN(const QString& text) const;
    // A run action's command: the template split as a shell would split words, each placeholder's value
    // put inside its word and never split again; `detached` when it ended in " &".
    QStringList runArguments(const QString& parameters, bool& detached) const;

private:
    QString extensionsFolder() const;
    // The program an "application" or "value" path names, refused outside its folder; none when refused.
    std::optional<QString> resolvePath(const QString& written,
                                       ServerProgramRunner::Refusal* refusal = nullptr) const;
    // Runs a "run" action; false when it cannot, `cancelled` too when the user stopped the unpacking of its
    // zipped tool.
    // False when the program cannot be run; `refusal` says whether the user was told it is not trusted.
    bool runAction(const xercesc::DOMElement* action, bool& cancelled, ServerProgramRunner::Refusal& refusal);
    void process_selected_item();
    void invoke_next_action(int start);
    bool invoke_internal(const xercesc::DOMElement* action, int row);
    bool invoke_shell(const xercesc::DOMElement* action, int row);
    void onTransferComplete(const char* what, bool succeeded);
    void putFiles(int row);
    // Makes the folder `name` beside the object and waits for it; false when it is not there afterwards.
    bool doMkdir(const QString& name);
    // Starts the upload of `files` into the folder `relPath` beside the object, with the tag values.
    void doPutForFiles(const QStringList& files, const QString& relPath);
    void alert(const QString& message, bool titled = true);
    // Tells a program that did not start or was ended at its time limit; `objectName` names the object whose
    // chain it ends.
    void tellNotRunThrough(const QString& program, const ServerProgramRunner::Outcome& outcome,
                           const QString& objectName);
    void finishInvocation();
    std::vector<const xercesc::DOMElement*> actionElements() const;

    Platform::Services m_services;
    std::unique_ptr<XML_Document> m_xmlDoc;
    QString m_extensionTitle = QStringLiteral("Bad XML");
    std::int32_t m_minAny = 0;
    std::int32_t m_maxAny = 1;
    std::int32_t m_minFiles = 0;
    std::int32_t m_maxFiles = 1;
    std::int32_t m_minFolders = 0;
    std::int32_t m_maxFolders = 1;
    bool m_readonly = false;
    bool m_addin = false;
    QMap<QString, QString> m_dict;
    QString m_fullpath;
    Properties::PropPatchProperties m_properties;
    std::int32_t m_waitingForRow = 0;
    QString m_shellResults;
    GuiDavObjectPtr m_ob;
    std::int32_t m_selected_total = 0;
    std::int32_t m_processing_selection = -1;
    QString m_putPath;
    // The current object was checked out by this chain, not before it: a cancelled tag dialog gives it back.
    bool m_checkedOutHere = false;
    QPointer<GuiActionController> m_controller;
    CommandSupport::CurrentActionMark m_busy;

    ClientExtensionTransfers* m_transfers = nullptr;
    std::function<bool()> m_canCreateDocument;
    // The selection as it was at invoke.
    QList<GuiDavObjectPtr> m_selection;
    // Private folder of one invocation (VELLOX_WORK_DIR); "put" cleans up only inside it.
    std::unique_ptr<QTemporaryDir> m_workFolder;
    bool m_invoking = false;
    // Counts each move of the chain (the next action, the next object, the end), so a loop learns that a
    // completion moved it on while the loop's own call was still running.
    std::uint64_t m_chainStep = 0;
    // The user was told that "{nonce}" reaches this definition's program as empty text.
    bool m_toldAboutNonce = false;
};

} // namespace VelLox::Gui
