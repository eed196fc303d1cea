// Arbitrary bytes as a 207 Multi-Status body, read by the multistatus reader's own XML reader in pieces
// and by libxml2 whole: both must fail, or both give the same items. The last byte chooses where the
// body is cut into pieces; the rest is the body.
#include "FuzzSupport.h"

#include "common/Exception.h"
#include "common/XML_Base.h"
#include "davclient/client/MultiStatusReader.h"
#include "davclient/client/PropertyElement.h"
#include "netlib/ReplyLimitException.h"
#include "netlib/URL.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace VelLox;
using namespace VelLox::DavClient;

enum class Outcome { Read, NotXml, Limit, ItemError };

struct Result
{
    Outcome outcome = Outcome::Read;
    std::string items;
};

void describe(const PropertyElement& element, std::string& out)
{
    out += "<" + element.name().str() + "|" + element.getUtf8();
    for (auto list = element.getAttributeList(); list->hasItems(); list->next())
        out += "@" + list->getName() + "=" + list->getValue();
    for (const auto& child : element.children())
        describe(child, out);
    out += ">";
}

std::string describe(const std::vector<PropResults::Item>& items, const std::vector<std::string>& hrefs)
{
    std::string out;
    for (const auto& href : hrefs)
        out += "href " + href + "\n";
    for (const auto& item : items) {
        out += "item\n";
        for (const auto& [name, value] : item.properties) {
            out += name.str() + " = ";
            if (const PropertyElement* element = value.element())
                describe(*element, out);
            else if (value)
                out += "text " + value.getUtf8();
            out += "\n";
        }
        for (const auto& name : item.missing)
            out += "missing " + name.str() + "\n";
    }
    return out;
}

bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80                ? 1
                             : c >= 0xC2 && c < 0xE0 ? 2
                             : c >= 0xE0 && c < 0xF0 ? 3
                             : c >= 0xF0 && c < 0xF5 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t value = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

Result read(std::string_view body, const std::vector<std::size_t>& cuts, MultiStatusReader::Parser parser)
{
    Result result;
    std::vector<PropResults::Item> items;
    std::vector<std::string> hrefs;
    const auto resolve = [&hrefs](const std::string& href) {
        // An href the client cannot use ends the read after its item.
        if (href.find('!') != std::string::npos)
            throw VelLox::Exception("no URL: " + href);
        hrefs.push_back(href);
        return Net::URL("http://127.0.0.1:1/");
    };
    try {
        MultiStatusReader reader(resolve, items, std::uint64_t(1) << 32, XML_Base::s_defaultMaxDepth, parser);
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            reader.feed(body.substr(from, cut - from));
            from = cut;
        }
        reader.feed(body.substr(from));
        reader.finish();
        result.items = describe(items, hrefs);
    } catch (const XML_Base::Exception&) {
        result.outcome = Outcome::NotXml;
    } catch (const Net::ReplyLimitException&) {
        result.outcome = Outcome::Limit;
    } catch (const std::exception&) {
        result.outcome = Outcome::ItemError;
        result.items = describe(items, hrefs);
    }
    return result;
}

const char* name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Read:
        return "read";
    case Outcome::NotXml:
        return "not XML";
    case Outcome::Limit:
        return "past a limit";
    case Outcome::ItemError:
        return "an item's error";
    }
    return "?";
}

bool operator==(const Result& a, const Result& b)
{
    return a.outcome == b.outcome && a.items == b.items;
}

// `alike`: what libxml2 makes of the same pieces, as a body in another encoding is read.
void compare(const Result& own, const Result& oracle, const char* how, const Result* alike = nullptr)
{
    if (alike && own == *alike)
        return;
    Result expected = oracle;
    // libxml2 passes CDATA sections on unchecked for overlong UTF-8; the own reader refuses them.
    if (expected.outcome != Outcome::NotXml && expected.outcome != Outcome::Limit && !isUtf8(expected.items))
        expected = {Outcome::NotXml, {}};
    if (own == expected)
        return;
    std::fprintf(stderr, "%s: own reader %s, libxml2 %s\n--- own\n%s--- libxml2\n%s", how, name(own.outcome),
                 name(expected.outcome), own.items.c_str(), expected.items.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data), size - 1);
    // Pieces of one to 2^k bytes, from a small generator seeded by the last byte.
    const unsigned control = data[size - 1];
    std::uint32_t state = control * 2654435761u + 1;
    const unsigned most = 1u << (control % 8);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0;;) {
        state = state * 1103515245u + 12345u;
        at += 1 + (state >> 8) % most;
        if (at >= body.size())
            break;
        cuts.push_back(at);
    }
    const Result oracle = read(body, {}, MultiStatusReader::Parser::Libxml);
    compare(read(body, {}, MultiStatusReader::Parser::Own), oracle, "whole");
    const Result own = read(body, cuts, MultiStatusReader::Parser::Own);
    if (own == oracle)
        return 0;
    // libxml2 decodes another encoding piece by piece, and may fail at a character cut between pieces.
    const Result alike = read(body, cuts, MultiStatusReader::Parser::Libxml);
    compare(own, oracle, "in pieces", &alike);
    return 0;
}
