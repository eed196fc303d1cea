#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <optional>
#include <string>

namespace VelLox::Gui {

class GuiDavClient;

// One server document (or folder, or version) in the preview panel: where its preview file lives,
// whether it must be downloaded, and what the panel shows for it. Main thread.
class DavObjectQuickViewItem
{
public:
    DavObjectQuickViewItem(GuiDavObjectPtr object, GuiDavClient* client);
    virtual ~DavObjectQuickViewItem() = default;

    // The pictures the panel shows instead of a document.
    static QUrl fileTooBigUrl();
    // A download that failed, and an empty document: each says what happened.
    static QUrl downloadFailedUrl();
    static QUrl emptyDocumentUrl();
    static QUrl quotaExceededUrl();

    virtual QUrl previewItemURL();
    virtual QString previewItemTitle() const;

    // The read-only working copy when it is current enough to show, else the preview cache; worked out
    // once for each version the object stands at (a check-in or Set to Latest moves it on).
    QString downloadPath();
    // The file the panel is given: for e-mail a copy without carriage returns, made once.
    QString renderPath();
    bool needsDownload();
    std::int64_t fileSizeOnServer() const;
    bool isPackage() const;

    const GuiDavObjectPtr& davObject() const { return m_davObject; }
    GuiDavClient* davClient() const { return m_davClient; }
    bool hadError() const { return m_hadError; }
    void setHadError(bool failed) { m_hadError = failed; }
    bool isDownloading() const { return m_isDownloading; }
    void setIsDownloading(bool downloading) { m_isDownloading = downloading; }
    bool inCache() const { return m_inCache; }

private:
    bool m_hadError = false;
    bool m_isDownloading = false;
    bool m_inCache = false;
    GuiDavObjectPtr m_davObject;
    QPointer<GuiDavClient> m_davClient;
    std::optional<QString> m_downloadPath;
    std::string m_downloadPathVersion;
};

} // namespace VelLox::Gui
