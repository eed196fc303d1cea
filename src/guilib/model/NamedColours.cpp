/*
 * Finds RGB colours by name in two fixed tables. Free text is cut into words, each word is brought
 * to the tables' spelling, and the first one that names a colour wins; colourInList skips that
 * preparation and searches a single table for the name as given. The tables are constant, so
 * lookups share no changing state.
 */
#include "guilib/model/NamedColours.h"

#include <QStringList>

#include <array>

namespace VelLox::Gui {

namespace {

struct NamedColour
{
    const char* name;
    // Written as 0xRRGGBB with a zero alpha byte. QColor::fromRgb ignores that byte, so the
    // colours come out opaque.
    QRgb rgb;
};

constexpr std::array kApple{
    NamedColour{"Black", 0x000000},  NamedColour{"Blue", 0x0000ff},   NamedColour{"Brown", 0x996633},
    NamedColour{"Cyan", 0x00ffff},   NamedColour{"Green", 0x00ff00},  NamedColour{"Magenta", 0xff00ff},
    NamedColour{"Orange", 0xff8000}, NamedColour{"Purple", 0x800080}, NamedColour{"Red", 0xff0000},
    NamedColour{"Yellow", 0xffff00}, NamedColour{"White", 0xffffff},
};

// "Magenta" is the one name also found in kApple, with the same value there, so the search order
// does not affect its colour.
constexpr std::array kCrayons{
    NamedColour{"Cantaloupe", 0xffcc66}, NamedColour{"Honeydew", 0xccff66},
    NamedColour{"Spindrift", 0x66ffcc},  NamedColour{"Sky", 0x66ccff},
    NamedColour{"Lavender", 0xcc66ff},   NamedColour{"Carnation", 0xff6fcf},
    NamedColour{"Licorice", 0x000000},   NamedColour{"Snow", 0xffffff},
    NamedColour{"Salmon", 0xff6666},     NamedColour{"Banana", 0xffff66},
    NamedColour{"Flora", 0x66ff66},      NamedColour{"Ice", 0x66ffff},
    NamedColour{"Orchid", 0x6666ff},     NamedColour{"Bubblegum", 0xff66ff},
    NamedColour{"Lead", 0x191919},       NamedColour{"Mercury", 0xe6e6e6},
    NamedColour{"Tangerine", 0xff8000},  NamedColour{"Lime", 0x80ff00},
    NamedColour{"Sea Foam", 0x00ff80},   NamedColour{"Aqua", 0x0080ff},
    NamedColour{"Grape", 0x8000ff},      NamedColour{"Strawberry", 0xff0080},
    NamedColour{"Tungsten", 0x333333},   NamedColour{"Silver", 0xcccccc},
    NamedColour{"Maraschino", 0xff0000}, NamedColour{"Lemon", 0xffff00},
    NamedColour{"Spring", 0x00ff00},     NamedColour{"Turquoise", 0x00ffff},
    NamedColour{"Blueberry", 0x0000ff},  NamedColour{"Magenta", 0xff00ff},
    NamedColour{"Iron", 0x4c4c4c},       NamedColour{"Magnesium", 0xb3b3b3},
    NamedColour{"Mocha", 0x804000},      NamedColour{"Fern", 0x408000},
    NamedColour{"Moss", 0x008040},       NamedColour{"Ocean", 0x004080},
    NamedColour{"Eggplant", 0x400080},   NamedColour{"Maroon", 0x800040},
    NamedColour{"Steel", 0x666666},      NamedColour{"Aluminum", 0x999999},
    NamedColour{"Cayenne", 0x800000},    NamedColour{"Asparagus", 0x808000},
    NamedColour{"Clover", 0x008000},     NamedColour{"Teal", 0x008080},
    NamedColour{"Midnight", 0x000080},   NamedColour{"Plum", 0x800080},
    NamedColour{"Tin", 0x7f7f7f},        NamedColour{"Nickel", 0x808080},
};

template <std::size_t N>
std::optional<QColor> find(const std::array<NamedColour, N>& list, const QString& name)
{
    // The comparison respects case, so names must already be spelled as in the table: "Sky" is
    // found, "sky" is not.
    for (const NamedColour& colour : list)
        if (name == QLatin1String(colour.name))
            return QColor::fromRgb(colour.rgb);
    return std::nullopt;
}

QString capitalised(const QString& text)
{
    // Empty parts are kept, so joining restores the original spacing: "sea FOAM" becomes "Sea
    // Foam", and doubled spaces stay doubled.
    QStringList words = text.split(' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(' ');
}

} // namespace

std::optional<QColor> NamedColours::colourInList(const QString& list, const QString& name)
{
    if (list == QLatin1String("Apple"))
        return find(kApple, name);
    if (list == QLatin1String("Crayons"))
        return find(kCrayons, name);
    // The list names respect case too; an unknown list gives the same answer as an unknown colour.
    return std::nullopt;
}

std::optional<QColor> NamedColours::colourWithName(const QString& text)
{
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        QString name = word;
        // Underscores are replaced after the split, so "sea_foam" stays one word and finds "Sea
        // Foam", while "sea foam" is tried as "Sea" and then "Foam" and finds nothing.
        name.replace('_', ' ').remove('(').remove(')');
        name = capitalised(name);
        // Both tables are tried before the next word, so "sky red" gives Sky from kCrayons
        // although Red is in kApple.
        if (auto colour = find(kApple, name))
            return colour;
        if (auto colour = find(kCrayons, name))
            return colour;
    }
    return std::nullopt;
}

} // namespace VelLox::Gui
