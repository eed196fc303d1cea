#pragma once

#include "app/extensions/ClientExtensionTransfers.h"

#include <memory>
#include <set>

namespace VelLox::Gui {

class TaskProcessor;

// The internal actions of client extensions on the client's own transfer processors and check-in dialog:
// downloads with ViewObjectProcessor and CheckoutObjectProcessor, uploads with PutProcessor, check-ins with
// CheckinProcessor, each with the controller's progress window. Each running processor is held here until
// its completion. Main thread.
class ClientExtensionProcessorTransfers : public ClientExtensionTransfers
{
public:
    ClientExtensionProcessorTransfers();
    ~ClientExtensionProcessorTransfers() override;

    bool showMetaTagDialog(GuiActionController& controller, const GuiDavObjectPtr& object,
                           const QString& heading, const QStringList& tags, const QStringList& groupTags,
                           int maxGroups, Properties::PropPatchProperties& properties) override;
    void get(GuiActionController& controller, const GuiDavObjectPtr& object, const QString& target,
             const QString& title, Completion completion) override;
    void checkout(GuiActionController& controller, const GuiDavObjectPtr& object, const QString& target,
                  const QString& title, Completion completion) override;
    bool makeFolder(GuiActionController& controller, const GuiDavFolderPtr& parent,
                    const QString& name) override;
    void put(GuiActionController& controller, const GuiDavFolderPtr& parent, const QString& name,
             const QStringList& files, const Properties::PropPatchProperties& properties,
             Completion completion) override;
    void checkin(GuiActionController& controller, const GuiDavObjectPtr& object, const QString& folder,
                 const Properties::PropPatchProperties& properties, const QString& title,
                 Completion completion) override;
    void undoCheckout(GuiActionController& controller, const GuiDavObjectPtr& object,
                      Completion completion) override;

    // The transfers still running.
    std::size_t runningCount() const { return m_running->size(); }

private:
    using Running = std::set<std::shared_ptr<TaskProcessor>>;

    void download(GuiActionController& controller, const GuiDavObjectPtr& object, const QString& target,
                  const QString& title, Completion completion, bool checkout);
    // Gives the processor the controller's progress window and a completion that lets it go and reports
    // whether it completed; the completion is dropped with this object.
    void track(GuiActionController& controller, const std::shared_ptr<TaskProcessor>& processor,
               Completion completion);

    std::shared_ptr<Running> m_running = std::make_shared<Running>();
};

} // namespace VelLox::Gui
