// Typed look-ups by dotted path: paths, first matches, value conversions and deep nesting.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "AmiParamParser.h"

namespace {

using Kolvane::AMI::ParamParser;

// No row below expects 12345, so a failed look-up that still writes to its output shows up as a
// changed value.
const int kUntouchedInt = 12345;

// In rows with ok false the value column is not used; the test then expects kUntouchedInt instead.
struct IntCase {
    const char* text;
    const char* path;
    bool ok;
    int value;
};

TEST(ParamLookup, IntegerValues)
{
    // Fractions are cut towards zero, so 2.9 gives 2 and -0.5 gives 0, and 2147483647.9 still fits
    // as INT_MAX. A number outside the int range, an infinity or a NaN still succeeds and gives
    // INT_MIN. Only the first value of a leaf counts: "1 two" gives 1, while "two 1" fails. A path
    // must match in full and with the same case. An empty name inside a list keeps its dot, as in
    // "r..EQ", but an empty outermost name adds none, so "((EQ 1))" answers to "EQ" and not to
    // ".EQ".
    const IntCase rows[] = {
        {"(Ondrava (EQ 2))", "Ondrava.EQ", true, 2},
        {"(Ondrava (EQ 2.9))", "Ondrava.EQ", true, 2},
        {"(Ondrava (EQ -0.5))", "Ondrava.EQ", true, 0},
        {"(Ondrava (EQ -2.9))", "Ondrava.EQ", true, -2},
        {"(Ondrava (EQ 0x10))", "Ondrava.EQ", true, 16},
        {"(Ondrava (EQ 2147483647.9))", "Ondrava.EQ", true, INT_MAX},
        {"(Ondrava (EQ -2147483648.9))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ 2147483648))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ -2147483649))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ 1e10))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ inf))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ -inf))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ nan))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ 99999999999999999999))", "Ondrava.EQ", true, INT_MIN},
        {"(Ondrava (EQ 1) (EQ 2))", "Ondrava.EQ", true, 1},
        {"(Ondrava (EQ 1 2))", "Ondrava.EQ", true, 1},
        {"(Ondrava (EQ 1 two))", "Ondrava.EQ", true, 1},
        {"(Ondrava (EQ two 1))", "Ondrava.EQ", false, 0},
        {"(Ondrava (EQ two))", "Ondrava.EQ", false, 0},
        {"(Ondrava (EQ True))", "Ondrava.EQ", false, 0},
        {"(Ondrava (EQ \"\"))", "Ondrava.EQ", false, 0},
        {"(Ondrava (eq 1))", "Ondrava.EQ", false, 0},
        {"(Other (EQ 1))", "Ondrava.EQ", false, 0},
        {"(Ondrava (Sub (EQ 1)))", "Ondrava.EQ", false, 0},
        {"(Ondrava (Sub (EQ 1)))", "Ondrava.Sub.EQ", true, 1},
        {"(Ondrava (Sub (EQ 1)) (EQ 2))", "Ondrava.EQ", true, 2},
        {"(Ondrava (Sub (EQ 1)) (EQ 2))", "Ondrava.Sub", false, 0},
        {"(Ondrava (Sub (EQ 1)) (EQ 2))", "Ondrava", false, 0},
        {"(Ondrava (EQ 2))", "", false, 0},
        {"(Ondrava (EQ 2))", "Ondrava.EQ.", false, 0},
        {"(Ondrava (EQ 2))", "Ondrava..EQ", false, 0},
        {"(Ondrava (EQ 2))", "Ondrava.E", false, 0},
        {"(Ondrava (EQ 2))", "EQ", false, 0},
        {"((EQ 1))", "EQ", true, 1},
        {"((EQ 1))", ".EQ", false, 0},
        {"(r ((EQ 1)))", "r..EQ", true, 1},
        {"(r (a\" \"))", "r.a\"", false, 0},           // a leaf without values
        {"(r (a 1 (2)) (a 3))", "r.a", true, 3},        // the discarded leaf is passed over
        {"(r abc (EQ 3))", "r.EQ", false, 0},           // no node made
        {"", "Ondrava.EQ", false, 0},
        {"   ", "Ondrava.EQ", false, 0},
        {"(EQ 3)", "EQ", false, 0},
        {"(Ondrava (EQ 3)", "Ondrava.EQ", false, 0},
        {"(Ondrava (EQ 3)) (x 1)", "Ondrava.EQ", false, 0},
    };
    for (const IntCase& row : rows) {
        // Several rows share one text and differ only in the path, so the trace needs both to
        // identify a failing row.
        SCOPED_TRACE(std::string(row.text) + " at " + row.path);
        const ParamParser parser(row.text);
        int value = kUntouchedInt;
        EXPECT_EQ(parser.GetValue(value, row.path), row.ok);
        EXPECT_EQ(value, row.ok ? row.value : kUntouchedInt);
    }
}

// A parser built from null is a valid object whose look-ups all fail, and a null path fails in the
// same way on a good parser. The four outputs start with distinct values, so the checks at the end
// prove that none of the failed calls wrote to them.
TEST(ParamLookup, NullTextOrPathFailsEveryLookup)
{
    const ParamParser nullText(nullptr);
    int i = kUntouchedInt;
    double d = 0.25;
    bool b = true;
    char* s = nullptr;
    EXPECT_FALSE(nullText.GetValue(i, "Ondrava.EQ"));
    EXPECT_FALSE(nullText.GetValue(d, "Ondrava.EQ"));
    EXPECT_FALSE(nullText.GetValue(b, "Ondrava.EQ"));
    EXPECT_FALSE(nullText.GetValue(s, "Ondrava.EQ"));
    EXPECT_EQ(nullText.GetLeaf("Ondrava.EQ"), nullptr);
    const ParamParser parser("(Ondrava (EQ 2))");
    // Here the text does hold a matching leaf, so only the null path can make the call fail.
    EXPECT_FALSE(parser.GetValue(i, nullptr));
    EXPECT_EQ(i, kUntouchedInt);
    EXPECT_EQ(d, 0.25);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, nullptr);
}

TEST(ParamLookup, RealValues)
{
    struct Row {
        const char* text;
        const char* path;
        bool ok;
        double value;
    };
    // Hexadecimal floats and a missing leading zero are accepted, and 1e999 overflows to HUGE_VAL
    // yet counts as found. "0,5" is not a number as a whole, so it fails instead of giving 0.
    const Row rows[] = {
        {"(Sabrek (PE 1) (gain_adjust 0.5))", "Sabrek.gain_adjust", true, 0.5},
        {"(Sabrek (gain_adjust 2))", "Sabrek.gain_adjust", true, 2.0},
        {"(Sabrek (gain_adjust -1.25e-3))", "Sabrek.gain_adjust", true, -1.25e-3},
        {"(Sabrek (gain_adjust 0x1p-2))", "Sabrek.gain_adjust", true, 0.25},
        {"(Sabrek (gain_adjust .5))", "Sabrek.gain_adjust", true, 0.5},
        {"(Sabrek (gain_adjust 1e999))", "Sabrek.gain_adjust", true, HUGE_VAL},
        {"(Sabrek (gain_adjust -Infinity))", "Sabrek.gain_adjust", true, -HUGE_VAL},
        {"(Sabrek (gain_adjust 0,5))", "Sabrek.gain_adjust", false, 0.0},
        {"(Sabrek (gain_adjust False))", "Sabrek.gain_adjust", false, 0.0},
        {"(Sabrek (gain_adjust \"\"))", "Sabrek.gain_adjust", false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ParamParser parser(row.text);
        double value = 7.75;
        EXPECT_EQ(parser.GetValue(value, row.path), row.ok);
        // Exact comparison works because each expected literal names the same double as the text.
        // 7.75 is not an expected value in any row, so it marks an output that was left alone.
        EXPECT_EQ(value, row.ok ? row.value : 7.75);
    }
    // NaN is unequal to itself, so the EXPECT_EQ in the loop could not check it and it needs its
    // own test.
    const ParamParser notANumber("(Sabrek (gain_adjust NAN))");
    double value = 7.75;
    EXPECT_TRUE(notANumber.GetValue(value, "Sabrek.gain_adjust"));
    EXPECT_TRUE(std::isnan(value));
    const ParamParser both("(Sabrek (PE 1) (gain_adjust 0.5))");
    int pe = kUntouchedInt;
    EXPECT_TRUE(both.GetValue(pe, "Sabrek.PE"));
    EXPECT_EQ(pe, 1);
}

TEST(ParamLookup, BooleanValues)
{
    struct Row {
        const char* text;
        bool ok;
        bool value;
    };
    // Only the exact spellings True and False are booleans. The number 1 is not converted, and
    // other cases of the same word count as text.
    const Row rows[] = {
        {"(Ondrava (EQ True))", true, true},  {"(Ondrava (EQ False))", true, false},
        {"(Ondrava (EQ true))", false, false}, {"(Ondrava (EQ TRUE))", false, false},
        {"(Ondrava (EQ 1))", false, false},   {"(Ondrava (EQ \"\"))", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ParamParser parser(row.text);
        // Each text runs from both starting values. With only one, a look-up that wrote nothing
        // could pass by luck, and so could a failed look-up that wrote the value already there.
        for (const bool start : {false, true}) {
            bool value = start;
            EXPECT_EQ(parser.GetValue(value, "Ondrava.EQ"), row.ok);
            EXPECT_EQ(value, row.ok ? row.value : start);
        }
    }
}

// Each row is read once into a null pointer and once into an array the caller already owns.
// Success must put a new array in the pointer; failure must leave both the pointer and the old
// characters as they were.
TEST(ParamLookup, TextValuesReplaceTheCallersArray)
{
    struct Row {
        const char* text;
        bool ok;
        const char* value;
    };
    // Only values typed as strings are returned. Numbers, True and empty quotes fail, whereas the
    // word In and the lower-case true are ordinary text. Quotes are removed and the parentheses
    // inside them are kept.
    const Row rows[] = {
        {"(Ondrava (Mode fast))", true, "fast"},
        {"(Ondrava (Mode \"a (b) c\"))", true, "a (b) c"},
        {"(Ondrava (Mode In))", true, "In"},
        {"(Ondrava (Mode true))", true, "true"},
        {"(Ondrava (Mode 3))", false, nullptr},
        {"(Ondrava (Mode 2.5))", false, nullptr},
        {"(Ondrava (Mode True))", false, nullptr},
        {"(Ondrava (Mode \"\"))", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ParamParser parser(row.text);
        char* sNull = nullptr;
        EXPECT_EQ(parser.GetValue(sNull, "Ondrava.Mode"), row.ok);
        // The array comes from new[] because on success the test never frees it itself: it relies
        // on GetValue to release the old block, and later deletes only what the pointer then
        // holds. The size 4 is "old" plus its terminator.
        char* sOwned = new char[4];
        std::strcpy(sOwned, "old");
        char* const sBefore = sOwned;
        EXPECT_EQ(parser.GetValue(sOwned, "Ondrava.Mode"), row.ok);
        if (row.ok) {
            EXPECT_STREQ(sNull, row.value);
            EXPECT_STREQ(sOwned, row.value);
            // Two look-ups of the same leaf must give separate arrays, since both are deleted
            // below.
            EXPECT_NE(sOwned, sNull);
        } else {
            EXPECT_EQ(sNull, nullptr);
            EXPECT_EQ(sOwned, sBefore);
            EXPECT_STREQ(sOwned, "old");
        }
        delete[] sNull;
        delete[] sOwned;
    }
}

TEST(ParamLookup, FindLeafWithNameContinuesThePrefix)
{
    const ParamParser parser("(Ondrava (Sub (EQ 1)) (EQ 2))");
    // The EQ inside Sub comes first in the text, but its full name is Ondrava.Sub.EQ, so the
    // search has to pass it and reach the later one with value 2.
    const LEAF_STRUCT* pLeaf = parser.GetLeaf("Ondrava.EQ");
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_STREQ(pLeaf->pValues[0].sValue, "2");
    const LEAF_STRUCT* pSub = parser.GetLeaf("Ondrava.Sub.EQ");
    ASSERT_NE(pSub, nullptr);
    EXPECT_STREQ(pSub->pValues[0].sValue, "1");

    // The outermost list seen from outside: its full name gets the prefix in front.
    char text[] = "(Ondrava (Sub (EQ 1)) (EQ 2))";
    TREE_STRUCT* pTree = nullptr;
    ASSERT_EQ(GetParsedTree(text, &pTree), 0);
    const BRANCH_STRUCT* pRoot = static_cast<const BRANCH_STRUCT*>(pTree->pNodes[0].pStruct);
    // The third argument is the name of whatever encloses the list. With "X" the root is known as
    // X.Ondrava, so the path must start with X; the next line shows that the bare path no longer
    // matches.
    EXPECT_STREQ(parser.FindLeafWithName(pRoot, "X.Ondrava.Sub.EQ", "X")->pValues[0].sValue, "1");
    EXPECT_EQ(parser.FindLeafWithName(pRoot, "Ondrava.EQ", "X"), nullptr);
    // A list without children has nothing to search, so even an empty path finds no leaf, and its
    // null name and null child array do no harm.
    const BRANCH_STRUCT empty = {nullptr, nullptr, 0};
    EXPECT_EQ(parser.FindLeafWithName(&empty, "", ""), nullptr);
    // pRoot points into this tree, so the release has to come after its last use.
    FreeParsedTree(&pTree);
}

TEST(ParamLookup, FirstChildDecidesALeafList)
{
    struct Row {
        const char* text;
        int node;
        bool leafList;
    };
    // The node column is an index into the node array, which follows text order. In the second
    // text r is node 0 and s is node 1: r starts with a list and gives false although a leaf
    // follows, while s starts with the leaf b and gives true.
    const Row rows[] = {
        {"(r (a 1) (s (b 1)))", 0, true},
        {"(r (s (b 1)) (a 1))", 0, false},
        {"(r (s (b 1)) (a 1))", 1, true},
    };
    // The method is given its list directly, so a parser without any text is enough.
    const ParamParser parser(nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        TREE_STRUCT* pTree = nullptr;
        ASSERT_EQ(GetParsedTree(&text[0], &pTree), 0);
        EXPECT_EQ(parser.IsParamLeafBranch(
                      static_cast<const BRANCH_STRUCT*>(pTree->pNodes[row.node].pStruct)),
                  row.leafList);
        FreeParsedTree(&pTree);
    }
    const BRANCH_STRUCT empty = {nullptr, nullptr, 0};
    EXPECT_FALSE(parser.IsParamLeafBranch(&empty));
}

// A million nested lists: parsing, the search and the release must not recurse.
TEST(ParamLookup, MillionNestedListsParseAndLookUp)
{
    const int kDepth = 1000000;
    std::string text;
    // Each level takes four characters of text, "(a " and one ")", and two of path, so both
    // reservations are large enough to avoid regrowth.
    text.reserve(6 * static_cast<std::size_t>(kDepth));
    std::string path;
    path.reserve(2 * static_cast<std::size_t>(kDepth) + 8);
    text += "(top ";
    path += "top";
    for (int i = 0; i < kDepth; ++i) {
        text += "(a ";
        path += ".a";
    }
    text += "(EQ 7)";
    // These close only the nested "a" lists. The outermost list stays open for the PE leaf that
    // follows.
    text.append(static_cast<std::size_t>(kDepth), ')');
    text += " (PE 2))";
    path += ".EQ";

    const ParamParser parser(text.c_str());
    int eq = 0;
    EXPECT_TRUE(parser.GetValue(eq, path.c_str()));
    EXPECT_EQ(eq, 7);
    int pe = 0;
    EXPECT_TRUE(parser.GetValue(pe, "top.PE"));  // found only after the whole deep subtree
    EXPECT_EQ(pe, 2);
    // An EQ leaf exists, but a million levels further down; its last name alone must not match.
    EXPECT_FALSE(parser.GetValue(pe, "top.EQ"));
}

TEST(ParamLookupDeathTest, NullListBreaksAPrecondition)
{
    const ParamParser parser(nullptr);
    // EXPECT_DEATH runs the call in a child process, so the parser can be used again on the next
    // line. The second argument is a pattern looked for in the child's error output.
    EXPECT_DEATH(parser.FindLeafWithName(nullptr, "a", ""), "branch");
    EXPECT_DEATH(parser.IsParamLeafBranch(nullptr), "branch");
}

TEST(ParamLookupDeathTest, UnknownNodeTypeBreaksAPrecondition)
{
    const ParamParser parser(nullptr);
    NODE_STRUCT child = {7, 2, nullptr};
    // The path "r.x" continues below a list named "r", so the search has to look at the child and
    // meet its type 7. The cast is needed because sName is not const.
    const BRANCH_STRUCT list = {const_cast<char*>("r"), &child, 1};
    EXPECT_DEATH(parser.FindLeafWithName(&list, "r.x", ""),
                 "node\\.enumNodeType == NODE_TYPE_BRANCH");
}

}  // namespace
