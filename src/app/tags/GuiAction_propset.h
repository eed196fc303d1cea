#pragma once

#include "davlib/PropPatchProperties.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include <QList>

#include <memory>

namespace VelLox::App {

// Runs one property update per document (check out when needed, PROPPATCH, check in) as one composite
// with the shared progress sheet.
class PropsetProcessor : public Gui::TaskProcessor
{
public:
    using Gui::TaskProcessor::TaskProcessor;

    Properties::PropPatchProperties properties() const { return m_properties; }
    void setProperties(const Properties::PropPatchProperties& properties) { m_properties = properties; }
    void startWithObjects(const QList<Gui::GuiDavObjectPtr>& documents);

private:
    Properties::PropPatchProperties m_properties;
};

// "Update Document Tags": asks the tags of the selected documents of one folder in the check-in tag dialog
// and writes them back without a new file. The command and its processor keep each other until the run
// reports completion. Main thread.
class GuiAction_propset : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_propset>
{
public:
    static std::shared_ptr<GuiAction_propset> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_propset(Gui::GuiActionController* controller);

    bool can() override;
    void invoke() override;
    bool canEditDavObject(const Gui::GuiDavObjectPtr& object) const;
    // True when the user confirmed; the change set is then kept.
    bool showMetaTagDialog(const QList<Gui::GuiDavObjectPtr>& documents);
    void doPropsetForObjects(const QList<Gui::GuiDavObjectPtr>& documents);
    void onTaskComplete(Gui::TaskProcessor& processor);

    const std::shared_ptr<PropsetProcessor>& processor() const { return m_processor; }
    void setProcessor(std::shared_ptr<PropsetProcessor> processor) { m_processor = std::move(processor); }
    const Properties::PropPatchProperties& properties() const { return m_properties; }

private:
    QList<Gui::GuiDavObjectPtr> m_objects;
    Properties::PropPatchProperties m_properties;
    std::shared_ptr<PropsetProcessor> m_processor;
};

} // namespace VelLox::App
