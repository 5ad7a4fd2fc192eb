// Typed look-ups by dotted path in a parsed AMI parameter string.
#ifndef AMIPARAMS_AMIPARAMPARSER_H
#define AMIPARAMS_AMIPARAMPARSER_H

#include "ami.h"

namespace Kolvane {
namespace AMI {

// Parses the text once on construction; every look-up answers true and writes the value, or
// answers false and leaves the value as it was. A text that does not parse, or a null text,
// gives a parser on which every look-up fails.
class ParamParser {
public:
    explicit ParamParser(const char* text);
    ~ParamParser();
    ParamParser(const ParamParser&) = delete;
    ParamParser& operator=(const ParamParser&) = delete;

    // An integer or real first value, truncated toward zero; -2147483648 when out of range.
    bool GetValue(int& value, const char* path) const;
    // An integer or real first value.
    bool GetValue(double& value, const char* path) const;
    // A first value of "True" or "False".
    bool GetValue(bool& value, const char* path) const;
    // A string first value: a caller's non-null text is released with delete[] and replaced
    // by a new array that the caller then owns.
    bool GetValue(char*& value, const char* path) const;

    // The first leaf, depth first in document order, whose full name equals path; or null.
    const LEAF_STRUCT* GetLeaf(const char* path) const;
    // The leaf named path under branch, whose full name continues prefix; or null.
    const LEAF_STRUCT* FindLeafWithName(const BRANCH_STRUCT* branch, const char* path,
                                        const char* prefix) const;
    // True when the list has a first child and that child is a leaf.
    bool IsParamLeafBranch(const BRANCH_STRUCT* branch) const;

private:
    bool m_bValid;
    TREE_STRUCT* m_pTree;
};

}  // namespace AMI
}  // namespace Kolvane

#endif
