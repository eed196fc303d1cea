#include "guilib/prefs/PreferenceController.h"

#include "platform/UserDefaults.h"

#include <atomic>
#include <mutex>

namespace VelLox::Gui {

const QString VelLoxKey_Logging = QStringLiteral("Logging");
const QString VelLoxKey_MasterDocumentTemplates = QStringLiteral("MasterDocumentTemplates");
const QString VelLoxKey_SearchTimeout = QStringLiteral("SearchTimeout");
const QString VelLoxKey_MinColumnWidth = QStringLiteral("MinColumnWidth");
const QString VelLoxKey_ShowDates = QStringLiteral("ShowDates");
const QString VelLoxKey_DetailLinesShown = QStringLiteral("DetailLinesShown");
const QString VelLoxKey_CleanOnUpload = QStringLiteral("CleanOnUpload");
const QString VelLoxKey_CleanOnCheckin = QStringLiteral("CleanOnCheckin");
const QString VelLoxKey_CleanOnCancelCheckout = QStringLiteral("CleanOnCancelCheckout");
const QString VelLoxKey_CleanOnDisconnect = QStringLiteral("CleanOnDisconnect");

namespace {

constexpr int kDefaultLogging = 5;
constexpr int kDefaultSearchTimeoutSeconds = 120;
constexpr int kDefaultDetailLinesShown = 5;
// The stored number that means "clean"; 3 for uploads means never set (replaced at start-up).
constexpr int kClean = 2;
constexpr int kCleanOnUploadNeverSet = 3;

std::atomic<Platform::UserDefaults*> s_store{nullptr};

std::mutex s_localPathMutex;
QString s_localPath;
std::atomic<bool> s_showQuotaExceeded{false};

const QVariantMap& defaultValues()
{
    static const QVariantMap values = {
        {VelLoxKey_Logging, kDefaultLogging},
        {VelLoxKey_SearchTimeout, kDefaultSearchTimeoutSeconds},
        {VelLoxKey_MinColumnWidth, 0},
        {VelLoxKey_ShowDates, 0},
        {VelLoxKey_DetailLinesShown, kDefaultDetailLinesShown},
        {VelLoxKey_CleanOnUpload, kCleanOnUploadNeverSet},
        {VelLoxKey_CleanOnCheckin, kClean},
        {VelLoxKey_CleanOnCancelCheckout, kClean},
        {VelLoxKey_CleanOnDisconnect, kClean},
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

bool isClean(const QString& key)
{
    return read(key).toInt() == kClean;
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

int PreferenceController::minColumnWidth()
{
    return read(VelLoxKey_MinColumnWidth).toInt();
}

int PreferenceController::showDates()
{
    return read(VelLoxKey_ShowDates).toInt();
}

int PreferenceController::maxLinesShownInDetails()
{
    return read(VelLoxKey_DetailLinesShown).toInt();
}

bool PreferenceController::cleanOnUpload()
{
    return isClean(VelLoxKey_CleanOnUpload);
}

bool PreferenceController::cleanOnCheckin()
{
    return isClean(VelLoxKey_CleanOnCheckin);
}

bool PreferenceController::cleanOnCancelCheckout()
{
    return isClean(VelLoxKey_CleanOnCancelCheckout);
}

bool PreferenceController::cleanOnDisconnect()
{
    return isClean(VelLoxKey_CleanOnDisconnect);
}

QString PreferenceController::localPath()
{
    std::lock_guard lock(s_localPathMutex);
    return s_localPath;
}

void PreferenceController::setLocalPath(const QString& path)
{
    std::lock_guard lock(s_localPathMutex);
    s_localPath = path;
}

bool PreferenceController::showQuotaExceeded()
{
    return s_showQuotaExceeded;
}

void PreferenceController::setShowQuotaExceeded(bool showing)
{
    s_showQuotaExceeded = showing;
}

} // namespace VelLox::Gui
