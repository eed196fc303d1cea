/*
 * Counts the documents and folders that carry at least one of the given tags, optionally with one
 * exact value, and words the result for messages. start creates a counter on the heap and runs one
 * search; the search reports back through onSearchStatus and onSearchFinish. Success, failure and
 * a refused start all end in finish through a zero timer, so the callback runs from the event loop
 * and not inside start. finish then disposes of the counter, so no one else may delete it.
 */
#include "app/tagdefs/TagUsageCount.h"

#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/search/SearchResults.h"

#include <QTimer>

namespace VelLox::App {

namespace {

// 1 gives "1 folder", 3 gives "3 folders"; carriers() words the case of no hits itself.
QString counted(int count, const char* one, const char* many)
{
    return count == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one))
                      : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(many));
}

} // namespace

QString TagUsageCount::Result::carriers() const
{
    QString text;
    if (documents == 0 && folders == 0)
        text = QStringLiteral("no document");
    else if (folders == 0)
        text = counted(documents, "document", "documents");
    else if (documents == 0)
        text = counted(folders, "folder", "folders");
    else
        text = counted(documents, "document", "documents") + QStringLiteral(" and ") +
               counted(folders, "folder", "folders");
    // `more` turns the count into a lower bound: "more than 3 documents and 1 folder".
    return more ? QStringLiteral("more than ") + text : text;
}

QString TagUsageCount::Result::carry() const
{
    // carriers() never returns an empty text, so text[0] exists. A leading digit is unchanged by
    // toUpper: "1 folder" becomes "1 folder carries".
    QString text = carriers();
    text[0] = text[0].toUpper();
    return text + (total() == 1 && !more ? QStringLiteral(" carries") : QStringLiteral(" carry"));
}

TagUsageCount::TagUsageCount(QObject* context, Done done) : m_context(context), m_done(std::move(done)) {}

// Defined here, where SearchResults is a complete type, as destroying m_results requires.
TagUsageCount::~TagUsageCount() = default;

void TagUsageCount::start(Gui::GuiDavClient* connection, const std::vector<std::string>& tagNames,
                          const std::optional<std::string>& value, QObject* context, Done done)
{
    auto* counter = new TagUsageCount(context, std::move(done));
    if (!connection || !connection->isConnected() || tagNames.empty()) {
        Result result;
        result.reason = QStringLiteral("not connected to a server");
        // Answered as a search would be: after the caller has returned.
        QTimer::singleShot(0, counter, [counter, result] { counter->finish(result); });
        return;
    }
    using namespace DavClient;
    auto search = SavedSearch::create();
    // OR lets an object match through any one tag; an object with several of them is still one
    // hit.
    search->setSearchOperator(SavedSearch::OR);
    search->setDepth(0);
    // Hits beyond the limit are not counted; hasMore() reports them later.
    search->setResultLimit(ResultLimit);
    for (const std::string& name : tagNames) {
        if (value) {
            // A condition of its own: the factory's "equals" is shared, and caseless.
            auto equals = std::make_shared<ConditionStringEquals>();
            equals->setCaseSensitive(true);
            search->addCriteria(name, StringSearchCriteriaData::create(equals, *value));
        } else {
            search->addCriteria(name, StringSearchCriteriaData::create(
                                          SearchConditionFactory::create(ConditionStringAny::Tag), {}));
        }
    }
    counter->m_results = std::make_unique<Gui::SearchResults>(counter);
    // An exception must not leave start, or the counter would never reach finish and would leak.
    try {
        counter->m_results->start(connection, nullptr, search);
    } catch (const std::exception& error) {
        Result result;
        result.reason = QString::fromStdString(error.what());
        QTimer::singleShot(0, counter, [counter, result] { counter->finish(result); });
    }
}

void TagUsageCount::onSearchStatus(const QString& message)
{
    // Only the latest message is kept, as the reason should the search fail.
    m_status = message;
}

void TagUsageCount::onSearchFinish()
{
    Result result;
    result.succeeded = m_results->didSucceed();
    if (!result.succeeded) {
        result.reason = m_status;
    } else {
        for (qsizetype index = 0; index < m_results->count(); ++index) {
            const auto object = m_results->davObjectAtIndex(index);
            // A null object counts as neither folder nor document.
            if (object && object->isCollection())
                ++result.folders;
            else if (object)
                ++result.documents;
        }
        result.more = m_results->hasMore();
    }
    // The result set is still in its own finish: it goes with this counter, after it has returned.
    QTimer::singleShot(0, this, [this, result] { finish(result); });
}

void TagUsageCount::finish(const Result& result)
{
    NorvikLog(3, "Tag usage counted: {} documents, {} folders ({})", result.documents, result.folders,
              result.succeeded ? QStringLiteral("found") : result.reason);
    // Without a context or a callback the result is only logged.
    if (m_context && m_done)
        m_done(result);
    // Deferred, because this runs inside a timer call on the counter itself; m_results goes with
    // it.
    deleteLater();
}

} // namespace VelLox::App
