#include "guilib/prefs/PreferenceController.h"

#include "platform/UserDefaults.h"

#include <atomic>

namespace VelLox::Gui {

const QString VelLoxKey_Logging = QStringLiteral("Logging");
const QString VelLoxKey_MasterDocumentTemplates = QStringLiteral("MasterDocumentTemplates");
const QString VelLoxKey_SearchTimeout = QStringLiteral("SearchTimeout");

namespace {

constexpr int kDefaultLogging = 5;
constexpr int kDefaultSearchTimeoutSeconds = 120;

std::atomic<Platform::UserDefaults*> s_store{nullptr};

const QVariantMap& defaultValues()
{
    static const QVariantMap values = {
        {VelLoxKey_Logging, kDefaultLogging},
        {VelLoxKey_SearchTimeout, kDefaultSearchTimeoutSeconds},
        {VelLoxKey_MasterDocumentTemplates, QStringLiteral("docx:*.dot,*.dotx,*.dotm\n"
                                                           "doc:*.dot\n"
                                                           "pptx:*.pot,*.potx,*.potm\n"
                                                           "ppt:*.pot\n"
                                                           "xlsx:*.xlt,*.xltx,*.xltm\n"
                                                           "xls:*.xlt\n"
                                                           "xlsm:*.xltm")},
    };
    return values;
}

QVariant read(const QString& key)
{
    if (Platform::UserDefaults* store = s_store.load())
        return store->value(key);
    return defaultValues().value(key);
}

} // namespace

void PreferenceController::setDefaults(Platform::UserDefaults* store)
{
    if (store)
        store->registerDefaults(defaultValues());
    s_store.store(store);
}

int PreferenceController::logMessagesLevel()
{
    return read(VelLoxKey_Logging).toInt();
}

QString PreferenceController::masterDocumentsWhichAreTemplates()
{
    return read(VelLoxKey_MasterDocumentTemplates).toString();
}

int PreferenceController::searchTimeoutSeconds()
{
    return read(VelLoxKey_SearchTimeout).toInt();
}

} // namespace VelLox::Gui
