#pragma once

#include <QString>

#include <xercesc/util/XercesDefs.hpp>

#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox::Gui {

// One comparison of two fields in a client-script rule set.
class ClientScriptRule
{
public:
    enum Comparator : int {
        Unknown = 0,
        Equal = 1,
        NotEqual = 2,
        Greater = 3,
        GreaterOrEqual = 4,
        Less = 5,
        LessOrEqual = 6,
        EqualsIgnoringCase = 7,
        NotEqualsIgnoringCase = 8,
        StartsWith = 9,
        NotStartsWith = 10,
        EndsWith = 11,
        NotEndsWith = 12,
        Like = 13,
        NotLike = 14,
        Supported = 15,
        NotSupported = 16,
    };

    // Reads "field1", "comparator" and "field2"; an unknown comparator is logged and always fails.
    void parse(const xercesc::DOMElement* element);
    static int comparatorFromText(const QString& text);

    // Compares two resolved values as the fields' prefixes and the values' forms type them.
    bool compare(const QString& left, const QString& right) const;

    int comparator() const { return m_comparator; }
    void setComparator(int value) { m_comparator = value; }
    const QString& field1() const { return m_field1; }
    void setField1(const QString& value) { m_field1 = value; }
    const QString& comparatorAsString() const { return m_comparatorAsString; }
    void setComparatorAsString(const QString& value) { m_comparatorAsString = value; }
    const QString& field2() const { return m_field2; }
    void setField2(const QString& value) { m_field2 = value; }

private:
    int m_comparator = Unknown;
    QString m_field1;
    QString m_comparatorAsString;
    QString m_field2;
};

using ClientScriptRulePtr = std::shared_ptr<ClientScriptRule>;

} // namespace VelLox::Gui
