/*
 * Presents a report table to a Qt view: texts, images, colours taken from helper columns, and
 * sorting. A table enters as a whole through a model reset, and the view then asks for it cell by
 * cell. Sorting rearranges the stored rows themselves, so a row number in an index is also the
 * position in the table. Images are loaded when first asked for and kept until the next table
 * arrives.
 */
#include "app/reports/ReportTableModel.h"

#include "guilib/model/NamedColours.h"

#include <QBrush>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFont>

#include <algorithm>
#include <numeric>

namespace VelLox::App {

namespace {

// One fifth opaque, so a row's background is a light tint of the named colour.
constexpr double s_backgroundAlpha = 0.2;
const QString s_bold = QStringLiteral("Bold");

// The two lists are tried in this order, so a name found in both takes its colour from the first.
// An unknown name gives black.
QColor colourNamed(const QString& name)
{
    if (auto colour = Gui::NamedColours::colourInList(QStringLiteral("Apple"), name))
        return *colour;
    if (auto colour = Gui::NamedColours::colourInList(QStringLiteral("Crayons"), name))
        return *colour;
    return Qt::black;
}

} // namespace

ReportTableModel::ReportTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportTableModel::setTable(ReportTable table, const QString& drillInButton, const QString& imagesFolder)
{
    // The members must change between these two calls, because indexes a view still holds refer to
    // the old rows and are dropped by the reset.
    beginResetModel();
    m_table = std::move(table);
    m_drillInButton = drillInButton;
    m_imagesFolder = imagesFolder;
    // The new table may use another folder, where the same name can mean another picture.
    m_images.clear();
    endResetModel();
}

void ReportTableModel::clear()
{
    setTable({}, {}, {});
}

int ReportTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must answer 0; columnCount follows the same
    // rule.
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QImage ReportTableModel::imageNamed(const QString& name) const
{
    if (name.isEmpty() || m_imagesFolder.isEmpty())
        return {};
    if (auto found = m_images.constFind(name); found != m_images.constEnd())
        return *found;
    QImage image;
    // Both paths are resolved, with ".." and links followed, before they are compared. A folder or
    // file that does not exist resolves to an empty path and is not loaded. The added slash
    // matters: "/r/img2/a.png" begins with "/r/img" but not with "/r/img/".
    const QString root = QDir(m_imagesFolder).canonicalPath();
    const QString path = QFileInfo(QDir(m_imagesFolder).filePath(name)).canonicalFilePath();
    // A name from the server never leads out of the images folder.
    if (!root.isEmpty() && !path.isEmpty() && path.startsWith(root + QLatin1Char('/')))
        image.load(path);
    // A failed load is kept as well, as a null image, so a missing file is not looked for again at
    // each repaint.
    m_images.insert(name, image);
    return image;
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ReportColumn& column = m_table.columns[size_t(index.column())];
    const ReportRow& row = m_table.rows[size_t(index.row())];
    // This must come before the cell lookup, as rows have no cell for the drill-in column.
    if (column.role == ReportColumnRole::DrillIn) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return m_drillInButton;
        // A link-like title: blue, and the selection's own text colour on a selected row.
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::blue);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    // The item is null where the row has no such cell, for example a cross-table key that did not
    // occur in this row.
    const auto item = row.valueForKey(column.identifier);
    const bool image = column.role == ReportColumnRole::Image;
    switch (role) {
    case Qt::DisplayRole:
        // An image column shows no text, since its cell holds only the picture's name.
        return image || !item ? QVariant(QString()) : item->displayObject();
    case Qt::DecorationRole:
        return image && item ? QVariant(imageNamed(item->stringValue())) : QVariant();
    case Qt::TextAlignmentRole:
        return column.rightAligned ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // Both roles read the same helper cell, which colours the whole row. Without such a column
        // the view keeps its default colour and font.
        if (m_table.textColourColumn.isEmpty())
            return {};
        const auto colourItem = row.valueForKey(m_table.textColourColumn);
        QString name = colourItem ? colourItem->stringValue() : QString();
        const bool bold = name.startsWith(s_bold);
        // For "Bold Red" the first four characters are cut off and the blank is trimmed, which
        // leaves "Red" for the colour lookup. The match on "Bold" respects case.
        if (bold)
            name = name.mid(s_bold.size()).trimmed();
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(bold);
            return font;
        }
        return QBrush(colourNamed(name));
    }
    case Qt::BackgroundRole: {
        if (m_table.backgroundColumn.isEmpty())
            return {};
        const auto colourItem = row.valueForKey(m_table.backgroundColumn);
        QColor colour = colourNamed(colourItem ? colourItem->stringValue() : QString());
        colour.setAlphaF(s_backgroundAlpha);
        return QBrush(colour);
    }
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and sections out of range are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ReportColumn& column = m_table.columns[size_t(section)];
    if (role == Qt::DisplayRole)
        return column.heading;
    if (role == Qt::TextAlignmentRole && column.rightAligned)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Works out the new order on row positions first and moves the rows only at the end, so that the
// comparisons read unchanged data. A position outside the columns, such as -1, leaves the order as
// it is.
void ReportTableModel::sort(int columnIndex, Qt::SortOrder order)
{
    if (columnIndex < 0 || columnIndex >= columnCount() ||
        m_table.columns[size_t(columnIndex)].role == ReportColumnRole::DrillIn)
        return;
    const QString id = m_table.columns[size_t(columnIndex)].identifier;
    auto& rows = m_table.rows;
    std::vector<size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), size_t(0));
    // One cell that does not collate switches the whole column to the cells' own comparison.
    // Missing cells have no say.
    bool collating = true;
    for (const auto& row : rows)
        if (const auto item = row.valueForKey(id); item && !item->collates())
            collating = false;
    std::vector<size_t> sorted = positions;
    if (collating && !StandardCompare::collatorWorks()) {
        std::vector<QString> keys;
        keys.reserve(rows.size());
        for (const auto& row : rows) {
            const auto item = row.valueForKey(id);
            // Used when the platform's collator does not do its job: keys are built from the text
            // and compared directly. A missing cell sorts as empty text.
            keys.push_back(StandardCompare::naturalKey(item ? item->stringValue() : QString()));
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
            const int c = keys[a].compare(keys[b]);
            // Descending order tests c > 0 instead of reversing the result, so equal rows keep
            // their previous order in both directions. Sorting by one column and then by another
            // therefore keeps the first order within equal values.
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    } else if (collating) {
        // One sort key per row, made once: comparing keys is far cheaper than collating texts each time.
        QCollator collator;
        // Digits compare as numbers, so "item 9" comes before "item 10".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows.size());
        for (const auto& row : rows) {
            const auto item = row.valueForKey(id);
            keys.push_back(collator.sortKey(item ? item->stringValue() : QString()));
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
            const int c = keys[a].compare(keys[b]);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    } else {
        // Stands in for missing cells, so that each comparison has two items.
        const StringCellItem empty{QString()};
        std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
            const auto left = rows[a].valueForKey(id);
            const auto right = rows[b].valueForKey(id);
            const int c =
                (left ? *left : empty).compare(right ? *right : static_cast<const ReportCellItem&>(empty));
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }
    // The signal must precede the reading of the persistent indexes, because views may create some
    // in answer to it to keep their selection and current row.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<ReportRow> reordered;
    reordered.reserve(rows.size());
    std::vector<int> newPosition(rows.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        // This is the inverse of sorted: for sorted = {2, 0, 1}, old row 2 goes to 0, row 0 to 1
        // and row 1 to 2.
        newPosition[sorted[i]] = int(i);
        // Each old position occurs once in sorted, so no row is moved from twice.
        reordered.push_back(std::move(rows[sorted[i]]));
    }
    rows = std::move(reordered);
    QModelIndexList after;
    for (const auto& index : before)
        after << this->index(newPosition[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace VelLox::App
