#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QPointer>
#include <QString>

namespace VelLox::Gui {

class ContentPaneDataSource;
class SearchResults;

// Whom a data source reports to: the content pane, or the version-history window. Main thread.
class ContentPaneDataSourceDelegate
{
public:
    virtual ~ContentPaneDataSourceDelegate() = default;

    // The QObject whose lifetime bounds this delegate: data sources hold their delegate weakly through it.
    virtual QObject* delegateObject() = 0;

    virtual void onDataSourceChanged(ContentPaneDataSource* dataSource) = 0;
    virtual void onSearchFinished(SearchResults* results) = 0;
    virtual void showProgress(const QString& text) = 0;
    virtual void showProgressStatus(const QString& status, const QString& tooltip) = 0;
    virtual void hideProgress() = 0;
    virtual void setQuickSearchText(const QString& text) = 0;
    virtual void goBack() = 0;
    virtual void contentSourcePanelResized(ContentPaneDataSource* dataSource) = 0;
    virtual void showEnclosingFolderForDavObject(const GuiDavObjectPtr& object) = 0;
    virtual bool isObjectDisplayable(const GuiDavObjectPtr& object) = 0;
    virtual void dataSourceTitleDidChange(ContentPaneDataSource* dataSource, const QString& title) = 0;
    // The source now stands for another place (a search run with new criteria): its owner records it.
    virtual void dataSourceLocationDidChange(ContentPaneDataSource*) {}
    // The source's columns changed (chosen anew): the list shows them now.
    virtual void dataSourceColumnsDidChange(ContentPaneDataSource*) {}
};

// A weak reference to a delegate: null once its QObject is gone.
class WeakDataSourceDelegate
{
public:
    WeakDataSourceDelegate() = default;
    explicit WeakDataSourceDelegate(ContentPaneDataSourceDelegate* delegate)
        : m_delegate(delegate), m_guard(delegate ? delegate->delegateObject() : nullptr)
    {
    }
    ContentPaneDataSourceDelegate* get() const { return m_guard ? m_delegate : nullptr; }

private:
    ContentPaneDataSourceDelegate* m_delegate = nullptr;
    QPointer<QObject> m_guard;
};

} // namespace VelLox::Gui
