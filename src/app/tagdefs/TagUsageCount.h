#pragma once

#include "guilib/search/SearchResultOwner.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelLox::Gui {
class GuiDavClient;
class SearchResults;
} // namespace VelLox::Gui

namespace VelLox::App {

// How many objects of the server carry a tag (any value) or one value of a tag, as a search of the whole
// repository answers it. The editor of tag definitions asks before a change that leaves documents with a
// value no definition offers any more. Main thread; the counter deletes itself once it has answered.
class TagUsageCount : public QObject, public Gui::SearchResultOwner
{
    Q_OBJECT

public:
    struct Result
    {
        bool succeeded = false;
        // Why the count is not known, when it failed.
        QString reason;
        int documents = 0;
        int folders = 0;
        // The server stopped at the result limit: there are more than counted.
        bool more = false;

        // "2 documents and 1 folder", "1 document", "no document"; "more than ..." when cut.
        QString carriers() const;
        // The start of a sentence: "2 documents carry", "1 folder carries", "More than 3 documents carry".
        QString carry() const;
        int total() const { return documents + folders; }
    };
    using Done = std::function<void(const Result&)>;

    // Counts the objects that carry any of `tagNames` with `value`, or with any value when `value` is
    // none. `done` runs once on the main thread, never while `context` is gone; at once when there is no
    // connection.
    static void start(Gui::GuiDavClient* connection, const std::vector<std::string>& tagNames,
                      const std::optional<std::string>& value, QObject* context, Done done);

    ~TagUsageCount() override;

    // The most results one count reads.
    static constexpr int ResultLimit = 10000;

    void onSearchStatus(const QString& message) override;
    void onSearchFinish() override;

private:
    TagUsageCount(QObject* context, Done done);
    void finish(const Result& result);

    QPointer<QObject> m_context;
    Done m_done;
    std::unique_ptr<Gui::SearchResults> m_results;
    QString m_status;
};

} // namespace VelLox::App
