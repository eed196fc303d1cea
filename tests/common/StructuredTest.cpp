/*
 * Runs the shared operations of IStructuredReader and IStructuredWriter against a small tree held
 * in memory. NodeWriter builds the tree from start and end calls, and NodeReader gives a view of
 * one of its nodes, so a record can be saved and loaded again without any file format. The tests
 * cover parsing of single values, writing of values and nested elements, and then whole records. A
 * rule runs through them: reading something absent returns false and leaves the caller's variable
 * as it was, which is how defaults survive a load.
 */
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/StringUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace VelLox {
namespace {

// A minimal in-memory tree: enough of a reader and a writer to exercise the shared operations.
struct Node
{
    std::string name;
    std::string text;
    std::map<std::string, std::string> attributes;
    // Kept in the order written; several children may have the same name.
    std::vector<std::shared_ptr<Node>> children;

    // Returns the first child with this name, or null when there is none. Deeper levels are not
    // searched.
    std::shared_ptr<Node> child(const std::string& childName) const
    {
        for (const auto& c : children)
            if (c->name == childName)
                return c;
        return nullptr;
    }
};

// A read-only view of one node, sharing ownership so the tree outlives the writer that built it.
// The overrides of getAttribute here would hide the typed overloads of the base class, so the
// using declaration brings those back.
class NodeReader : public IStructuredReader
{
public:
    explicit NodeReader(std::shared_ptr<Node> node) : m_node(std::move(node)) {}
    using IStructuredReader::getAttribute;

    std::u32string getUnicodeString(const std::string& name) const override
    {
        return StringUtil::toUnicode(getUtf8String(name));
    }
    // An absent child and a child without text both read as an empty string; hasTag and openTag
    // are what tell them apart.
    std::string getUtf8String(const std::string& name) const override
    {
        const auto c = m_node->child(name);
        return c ? c->text : std::string();
    }
    // Looks the name up with find, because operator[] would insert an entry for an absent
    // attribute. As with children, absent reads as empty and hasAttribute makes the difference.
    std::string getAttribute(const std::string& name) const override
    {
        const auto found = m_node->attributes.find(name);
        return found == m_node->attributes.end() ? std::string() : found->second;
    }
    std::u32string getUnicode() const override { return StringUtil::toUnicode(m_node->text); }
    std::string getUtf8() const override { return m_node->text; }
    bool hasAttribute(const std::string& name) const override { return m_node->attributes.count(name) > 0; }
    bool hasTag(const std::string& name) const override { return m_node->child(name) != nullptr; }
    // The new reader shares the child node and copies nothing. A null result means that there is
    // no such child.
    std::shared_ptr<const IStructuredReader> openTag(const std::string& name) const override
    {
        const auto c = m_node->child(name);
        return c ? std::make_shared<NodeReader>(c) : nullptr;
    }
    // The list functions have no tree walk behind them and return null; the tests here use named
    // lookups instead.
    std::shared_ptr<IStructuredReaderList> getTagList() const override { return nullptr; }
    std::shared_ptr<IStructuredReaderList> getTagList(const std::string&) const override { return nullptr; }
    std::shared_ptr<IAttributeList> getAttributeList() const override { return nullptr; }
    std::string getName() const override { return m_node->name; }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
    // For "a/b" the slash is at 1 and the result is "b".
    std::string getLocalName() const override { return m_node->name.substr(m_node->name.rfind('/') + 1); }

private:
    std::shared_ptr<Node> m_node;
};

// Builds the tree with a stack of open elements: text and attributes go to the innermost one, and
// closing pops it. The nodes stay reachable through root after the stack is empty.
class NodeWriter : public IStructuredWriter
{
public:
    // With nothing open the new node becomes the root, replacing an earlier one; otherwise it is
    // added to the element now innermost. It is linked into the tree at once, so an element exists
    // even before it is closed.
    void startTag(const std::string& name) override
    {
        auto node = std::make_shared<Node>();
        node->name = name;
        if (m_open.empty())
            root = node;
        else
            m_open.back()->children.push_back(node);
        m_open.push_back(node);
    }
    void endTag() override
    {
        if (m_open.empty())
            throw std::logic_error("endTag without startTag");
        m_open.pop_back();
    }
    // Needs an open element, since back() on an empty vector is undefined. A second value for the
    // same name replaces the first.
    void addAttributeString(const std::string& name, const std::string& value) override
    {
        m_open.back()->attributes[name] = value;
    }
    // Text is appended, so several add calls on one element run together.
    void addString(const std::string& text) override { m_open.back()->text += text; }
    void addStringView(std::string_view text) override { m_open.back()->text += text; }
    // Throws so that a test reaching this call fails visibly instead of losing the text.
    void addXML(const std::string&) override { throw std::logic_error("unsupported"); }

    // The number of elements still open, which lets a test see when a Tag has closed its element.
    std::size_t depth() const { return m_open.size(); }

    std::shared_ptr<Node> root;

private:
    std::vector<std::shared_ptr<Node>> m_open;
};

// Builds a one-level record with the given children and attributes, so a reading test does not
// depend on the writer.
std::shared_ptr<NodeReader> readerOf(std::initializer_list<std::pair<std::string, std::string>> children,
                                     std::map<std::string, std::string> attributes = {})
{
    auto node = std::make_shared<Node>();
    node->name = "record";
    node->attributes = std::move(attributes);
    for (const auto& [name, text] : children) {
        auto c = std::make_shared<Node>();
        c->name = name;
        c->text = text;
        node->children.push_back(c);
    }
    return std::make_shared<NodeReader>(node);
}

TEST(StructuredValueTest, BooleanTextsInAnyCase)
{
    const std::pair<std::string, bool> accepted[] = {
        {"true", true},   {"TRUE", true},   {"1", true},  {"yes", true}, {"YES", true}, {"yEs", true},
        {"false", false}, {"False", false}, {"0", false}, {"no", false}, {"NO", false},
    };
    for (const auto& [text, value] : accepted) {
        // Starts as the opposite of the expected value, so a parse that returns true without
        // writing is caught.
        bool out = !value;
        EXPECT_TRUE(IStructuredReader::parseString(text, out)) << text;
        EXPECT_EQ(out, value) << text;
    }
    // Surrounding spaces are not trimmed, and "on" and "off" are not boolean words here. Trying
    // both starting values shows that a refused text writes neither true nor false.
    for (const std::string text : {"on", "off", "", "2", " true", "yes ", "t"}) {
        for (const bool before : {true, false}) {
            bool out = before;
            EXPECT_FALSE(IStructuredReader::parseString(text, out)) << text;
            EXPECT_EQ(out, before) << text;
        }
    }
}

TEST(StructuredValueTest, NumbersAreReadFromTheLeadingDigits)
{
    // Text without leading digits still counts as read and gives 0, unlike the strict boolean
    // rule. 9000000000 does not fit in 32 bits, so it shows that the value is not narrowed on the
    // way.
    const std::pair<std::string, long long> cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  -5", -5},
        {"+7 and more", 7},
        {"9000000000", 9000000000},
    };
    for (const auto& [text, value] : cases) {
        // 99 is none of the expected values, so an output left unwritten would show.
        long long out = 99;
        EXPECT_TRUE(IStructuredReader::parseString(text, out)) << text;
        EXPECT_EQ(out, value) << text;
    }
    float f = 0;
    EXPECT_TRUE(IStructuredReader::parseString("2.5", f));
    EXPECT_FLOAT_EQ(f, 2.5f);
}

TEST(StructuredValueTest, AbsentChildLeavesTheOutputUnchanged)
{
    const auto reader = readerOf({{"count", "12 items"}, {"word", "letters"}, {"name", " spaced "}});
    int count = 7;
    EXPECT_FALSE(reader->get("missing", count));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(reader->get("count", count));
    EXPECT_EQ(count, 12);
    // The child exists, so the call succeeds, and "letters" overwrites the earlier 12 with 0. Only
    // an absent child keeps the old number.
    EXPECT_TRUE(reader->get("word", count));
    EXPECT_EQ(count, 0);

    std::string name = "default";
    EXPECT_FALSE(reader->get("missing", name));
    EXPECT_EQ(name, "default");
    EXPECT_TRUE(reader->get("name", name));
    EXPECT_EQ(name, " spaced ");

    std::string loaded = "default";
    // load takes a pointer where get takes a reference, with the same rule for an absent child.
    EXPECT_FALSE(reader->load("missing", &loaded));
    EXPECT_EQ(loaded, "default");
    EXPECT_TRUE(reader->load("word", &loaded));
    EXPECT_EQ(loaded, "letters");
}

TEST(StructuredValueTest, AttributesFollowTheSameRules)
{
    const auto reader =
        readerOf({}, {{"n", "-5"}, {"flag", "Yes"}, {"bad", "on"}, {"s", "text"}, {"f", "1.25"}});
    int n = 1;
    EXPECT_TRUE(reader->getAttribute("n", n));
    EXPECT_EQ(n, -5);
    long absent = 3;
    EXPECT_FALSE(reader->getAttribute("absent", absent));
    EXPECT_EQ(absent, 3);
    bool flag = false;
    EXPECT_TRUE(reader->getAttribute("flag", flag));
    EXPECT_TRUE(flag);
    bool bad = true;
    // The attribute is present, but "on" is no boolean, so this returns false and keeps the old
    // value just as an absent one does.
    EXPECT_FALSE(reader->getAttribute("bad", bad));
    EXPECT_TRUE(bad);
    std::string s;
    EXPECT_TRUE(reader->getAttribute(std::string("s"), s));
    EXPECT_EQ(s, "text");
    float f = 0;
    EXPECT_TRUE(reader->getAttribute("f", f));
    EXPECT_FLOAT_EQ(f, 1.25f);
}

TEST(StructuredValueTest, OwnTextIsParsedLikeAChild)
{
    // The calls without a name read the text of the node itself rather than that of a child.
    auto node = std::make_shared<Node>();
    node->text = "42";
    const NodeReader reader(node);
    long value = 0;
    EXPECT_TRUE(reader.get(value));
    EXPECT_EQ(value, 42);
    std::string text;
    EXPECT_TRUE(reader.get(text));
    EXPECT_EQ(text, "42");
}

TEST(StructuredWriterTest, SaveWritesNoElementForEmptyText)
{
    NodeWriter writer;
    writer.startTag("record");
    // An empty string leaves no trace in the tree, so a later load sees the field as absent, not
    // as empty.
    writer.save("empty", "");
    writer.save("full", "a");
    writer.endTag();
    // Must be an ASSERT: the lines below index the first child.
    ASSERT_EQ(writer.root->children.size(), 1u);
    EXPECT_EQ(writer.root->children[0]->name, "full");
    EXPECT_EQ(writer.root->children[0]->text, "a");
}

TEST(StructuredWriterTest, ValuesAreWrittenAsDecimalTextAndBooleansAsDigits)
{
    NodeWriter writer;
    writer.startTag("v");
    writer.addAttribute("neg", -5);
    writer.addAttribute(std::string("yes"), true);
    writer.addAttribute("no", false);
    writer.addAttribute("big", 9000000000LL);
    // Both add calls append to the same element: "1234567" followed by "1" for true gives
    // "12345671".
    writer.add(1234567L);
    writer.add(true);
    writer.endTag();
    const auto& attributes = writer.root->attributes;
    EXPECT_EQ(attributes.at("neg"), "-5");
    EXPECT_EQ(attributes.at("yes"), "1");
    EXPECT_EQ(attributes.at("no"), "0");
    EXPECT_EQ(attributes.at("big"), "9000000000");
    EXPECT_EQ(writer.root->text, "12345671");
}

TEST(StructuredWriterTest, TagClosesItsElementOnEveryWayOut)
{
    NodeWriter writer;
    {
        // Tag takes the writer by pointer here and by reference below; both forms open the element
        // at once and close it on destruction.
        IStructuredWriter::Tag outer(&writer, "outer");
        try {
            IStructuredWriter::Tag inner(writer, "inner");
            EXPECT_EQ(writer.depth(), 2u);
            // Unwinding destroys the inner Tag before the handler is entered, so the depth is back
            // to 1 while the outer Tag is still alive.
            throw std::runtime_error("leave early");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(writer.depth(), 1u);
    }
    EXPECT_EQ(writer.depth(), 0u);
    ASSERT_EQ(writer.root->children.size(), 1u);
    EXPECT_EQ(writer.root->children[0]->name, "inner");
}

TEST(StructuredWriterTest, TagSwallowsAnErrorFromEndTag)
{
    class FailingWriter : public NodeWriter
    {
    public:
        void endTag() override { throw std::runtime_error("cannot close"); }
    };
    FailingWriter writer;
    // Destructors are noexcept by default, so an error escaping from one would end the program.
    // The braces keep the Tag's whole life inside the checked statement.
    EXPECT_NO_THROW({ IStructuredWriter::Tag tag(&writer, "x"); });
}

// A record in the usual shape: text fields, a presence flag, a number attribute and a nested object.
struct Address : IStructuredDeserializable
{
    // A value that no test writes, so it shows that nothing was loaded.
    std::string city = "unset";
    // Counts calls to load, which tells an object that was never loaded from one whose fields were
    // merely absent.
    int loads = 0;

    void save(IStructuredWriter* writer) const override { writer->save("city", city); }
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override
    {
        ++loads;
        reader->load("city", &city);
        return true;
    }
};

// Shows each kind of field in one record. The names used in save and load must agree, because a
// mismatch reads as an absent field and silently keeps the default.
struct Person : IStructuredDeserializable
{
    std::string name;
    std::string note = "default note";
    bool admin = false;
    int age = -1;
    Address address;

    // Writes into the element that the caller has already opened and leaves it open.
    void save(IStructuredWriter* writer) const override
    {
        writer->addAttribute("age", age);
        writer->save("name", name);
        writer->save("note", note);
        // The flag is stored as the presence of an empty element. save("admin", "") could not do
        // this, as it writes nothing for empty text.
        if (admin) {
            writer->startTag("admin");
            writer->endTag();
        }
        writer->serializeElementStructuredSerializable("address", &address);
    }
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override
    {
        reader->getAttribute("age", age);
        reader->load("name", &name);
        reader->load("note", &note);
        // Assigned in both cases, unlike the other fields: absence means false here, not that the
        // old value is kept.
        admin = reader->hasTag("admin");
        reader->load("address", &address);
        return true;
    }
};

TEST(StructuredRecordTest, RecordRoundTripsAndAbsentFieldsKeepTheirDefaults)
{
    Person person;
    person.name = "Ann";
    // The empty note is not written, so the loaded record ends with "default note" and not with an
    // empty string. A field with a non-empty default cannot carry an empty text through a round
    // trip.
    person.note = "";
    person.admin = true;
    person.age = 41;
    person.address.city = "Bern";
    NodeWriter writer;
    {
        IStructuredWriter::Tag tag(&writer, "person");
        person.save(&writer);
    }
    EXPECT_EQ(writer.root->child("note"), nullptr);

    Person loaded;
    EXPECT_TRUE(loaded.load(std::make_shared<NodeReader>(writer.root)));
    EXPECT_EQ(loaded.name, "Ann");
    EXPECT_EQ(loaded.note, "default note");
    EXPECT_TRUE(loaded.admin);
    EXPECT_EQ(loaded.age, 41);
    EXPECT_EQ(loaded.address.city, "Bern");
    EXPECT_EQ(loaded.address.loads, 1);
}

TEST(StructuredRecordTest, AbsentObjectIsNotLoaded)
{
    const auto reader = readerOf({{"other", "x"}});
    Address address;
    // Both ways of loading an object return false for a missing element without calling the
    // object's own load, so the counter stays at 0.
    EXPECT_FALSE(reader->load("address", &address));
    EXPECT_FALSE(reader->deserializeElementStructuredSerializable("address", &address));
    EXPECT_EQ(address.loads, 0);
    EXPECT_EQ(address.city, "unset");
}

TEST(StructuredRecordTest, NullObjectWritesNoElement)
{
    NodeWriter writer;
    writer.startTag("root");
    // A null object is accepted and skipped, and no empty element is left behind.
    writer.serializeElementStructuredSerializable("address", nullptr);
    writer.endTag();
    EXPECT_TRUE(writer.root->children.empty());
}

// A value type that loads through a free function beside it, as path names do.
struct Label
{
    std::string text;
};

// This is declared after the reader's header, so a template there can find it only through the
// namespace of its arguments. It has to stay in the same namespace as Label.
bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, Label* label)
{
    // The brackets prove that the text came through this function and was not copied directly.
    label->text = "[" + reader->getUtf8() + "]";
    return true;
}

TEST(StructuredRecordTest, ValueTypesLoadThroughTheirFreeFunction)
{
    const auto reader = readerOf({{"label", "x"}});
    Label label{"before"};
    // With no such child the free function is not called, so there is no "[]" in the result.
    EXPECT_FALSE(reader->load("absent", &label));
    EXPECT_EQ(label.text, "before");
    EXPECT_TRUE(reader->load("label", &label));
    EXPECT_EQ(label.text, "[x]");
}

} // namespace
} // namespace VelLox
