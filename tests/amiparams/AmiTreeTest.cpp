// Parameter tree reader: result codes, node arrays and linked shapes of valid and malformed texts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ami.h"

namespace {

// An unexpected type becomes "?", which makes the comparison with the expected text fail visibly
// instead of passing as a known kind.
const char* TypeName(int iType)
{
    switch (iType) {
    case VALUE_TYPE_NONE: return "none";
    case VALUE_TYPE_STRING: return "str";
    case VALUE_TYPE_INTEGER: return "int";
    case VALUE_TYPE_BOOLEAN: return "bool";
    case VALUE_TYPE_FLOAT: return "float";
    default: return "?";
    }
}

// Every slot of the node array: "name@level" for a list, "name@level[value:type,...]" for a
// leaf, "?@level" for a leaf slot without a record, "-" for an untouched slot.
std::string NodesText(const NODE_STRUCT* pNodes, int iCount)
{
    std::string s;
    for (int i = 0; i < iCount; ++i) {
        const NODE_STRUCT& node = pNodes[i];
        if (!s.empty())
            s += ' ';
        if (node.pStruct == nullptr) {
            // A zeroed slot reads as a list at level 0 with no record, and real nodes start at
            // level 1. That combination therefore means the slot was never filled, while a null
            // record with any other type or level is printed as "?".
            if (node.enumNodeType == NODE_TYPE_BRANCH && node.iLevel == 0)
                s += '-';
            else
                s += "?@" + std::to_string(node.iLevel);
            // Both branches below read through the record pointer, so a slot without one must not
            // get that far.
            continue;
        }
        if (node.enumNodeType == NODE_TYPE_BRANCH) {
            s += static_cast<const BRANCH_STRUCT*>(node.pStruct)->sName;
            s += '@' + std::to_string(node.iLevel);
            continue;
        }
        const LEAF_STRUCT* pLeaf = static_cast<const LEAF_STRUCT*>(node.pStruct);
        s += pLeaf->sName;
        s += '@' + std::to_string(node.iLevel) + '[';
        // A leaf without values still prints its brackets, as in "a@2[]", which sets it apart from
        // a list.
        for (int v = 0; v < pLeaf->iNumValues; ++v) {
            if (v > 0)
                s += ',';
            s += pLeaf->pValues[v].sValue;
            s += ':';
            s += TypeName(pLeaf->pValues[v].enumValueType);
        }
        s += ']';
    }
    return s;
}

// The linked shape: "name{child child}" for a list, the name for a leaf, "?" for no record.
std::string ShapeText(const NODE_STRUCT& node)
{
    // This comes before the type test because every later branch follows the pointer.
    if (node.pStruct == nullptr)
        return "?";
    if (node.enumNodeType == NODE_TYPE_LEAF)
        return static_cast<const LEAF_STRUCT*>(node.pStruct)->sName;
    const BRANCH_STRUCT* pList = static_cast<const BRANCH_STRUCT*>(node.pStruct);
    std::string s = std::string(pList->sName) + '{';
    for (int i = 0; i < pList->iNumChildren; ++i) {
        if (i > 0)
            s += ' ';
        // The recursion follows the child links and not the array, so it sees only nodes that are
        // really connected. It goes one call deeper per nesting level, which suits the short texts
        // here.
        s += ShapeText(pList->pChildren[i]);
    }
    return s + '}';
}

// NodesText and ShapeText produce the two expected strings. Having both matters: a node can be in
// the array and still be missing from the links, as in DeeperNodeUnlinked, where the array holds
// a@3 but the shape ends at its parent.
struct TreeCase {
    const char* name;
    const char* text;
    int result;
    const char* nodes;  // every slot of the node array, when the result is 0
    const char* shape;  // the linked tree from the first node, when the result is 0
};

// The array has one slot for each opening parenthesis outside quotes. LeafWithListDiscarded has
// four openings, but the EQ leaf is dropped because a list appears among its values, so root and
// PE fill two slots and two remain as "-". Codes seen here: 1 unbalanced, 2 first non-blank
// character is not an opening, 3 outermost item is a leaf, 5 a second outermost item, 6 an empty
// list or a name with no value before the next parenthesis, 7 more nodes than openings, 8 a name
// whose end comes before its start.
const TreeCase kTrees[] = {
    {"OneLeaf", "(root (EQ 3))", 0, "root@1 EQ@2[3:int]", "root{EQ}"},
    {"NoBlankBeforeList", "(root(EQ 3))", 0, "root@1 EQ@2[3:int]", "root{EQ}"},
    {"BlanksInsideOuterList", "( root (EQ 3) )", 0, "root@1 EQ@2[3:int]", "root{EQ}"},
    {"LineBreaksAndTabs", " \n(root\t\r\n(EQ\t3\n)\f\v)\n", 0, "root@1 EQ@2[3:int]", "root{EQ}"},
    {"TrailingWordsIgnored", "(root (EQ 3)) trailing words", 0, "root@1 EQ@2[3:int]",
     "root{EQ}"},
    {"TrailingOpenUnbalanced", "(root (EQ 3)) (x", 1, "", ""},
    {"MissingClose", "(root (EQ 3)", 1, "", ""},
    {"CloseBeforeOpenBalanced", ")(root (EQ 3)", 2, "", ""},
    {"OutermostIsLeaf", "(EQ 3)", 3, "", ""},
    {"Empty", "", 2, "", ""},
    {"Blanks", "   \t ", 2, "", ""},
    {"WordFirst", "x (r (a 1))", 2, "", ""},
    {"SecondLeafOutside", "(root (EQ 3)) (x 1)", 5, "", ""},
    {"SecondListOutside", "(root (EQ 1)) (root (EQ 2))", 5, "", ""},
    {"QuotedWithBlank", "(root (EQ \"a b\"))", 0, "root@1 EQ@2[a b:str]", "root{EQ}"},
    {"EmptyQuotes", "(root (EQ \"\"))", 0, "root@1 EQ@2[:none]", "root{EQ}"},
    {"QuotedParentheses", "(root (Mode \"x (y) z\") (EQ 1))", 0,
     "root@1 Mode@2[x (y) z:str] EQ@2[1:int]", "root{Mode EQ}"},
    {"ValueTypes", "(root (EQ 1e-9 0x10 inf nan True true False))", 0,
     "root@1 EQ@2[1e-9:float,0x10:float,inf:float,nan:float,True:bool,true:str,False:bool]",
     "root{EQ}"},
    {"SignedAndHugeIntegers", "(root (EQ -7 +3 123456789012345678901234567890))", 0,
     "root@1 EQ@2[-7:int,+3:int,123456789012345678901234567890:int]", "root{EQ}"},
    {"ThreeValues", "(r (EQ 1 2 3))", 0, "r@1 EQ@2[1:int,2:int,3:int]", "r{EQ}"},
    {"RunBeforeQuoteDropped", "(r (EQ a\"b c\"))", 0, "r@1 EQ@2[b c:str]", "r{EQ}"},
    {"RunAfterQuoteIsNextValue", "(r (EQ \"b c\"d))", 0, "r@1 EQ@2[b c:str,d:str]", "r{EQ}"},
    {"BlankBeforeCloseEndsNothing", "(r (EQ 3 ) )", 0, "r@1 EQ@2[3:int]", "r{EQ}"},
    {"LeafWithListDiscarded", "(root (EQ 1 (2) 3) (PE 2))", 0, "root@1 PE@2[2:int] - -",
     "root{PE}"},
    {"LeafWithNestedTextDiscarded", "(r (a b c (x)) (PE 2))", 0, "r@1 PE@2[2:int] - -", "r{PE}"},
    {"OutermostWithWordDiscarded", "(root abc (EQ 3))", 0, "- -", "?"},
    {"EmptyNamedListInside", "(root (sub) (EQ 1))", 6, "", ""},
    {"EmptyListInside", "(root () (EQ 1))", 6, "", ""},
    {"EmptyListAtEnd", "(r (a 1) () )", 6, "", ""},
    {"ListOfNameOnly", "(r (EQ (1)))", 6, "", ""},
    {"NameEndBeforeStart", "(root (x ) (y 1))", 8, "", ""},
    {"MoreNodesThanOpenings", "(()a a)1 b", 7, "", ""},
    {"Nesting", "(root (a (b (c (d 1))) (e 2)) (f 3))", 0,
     "root@1 a@2 b@3 c@4 d@5[1:int] e@3[2:int] f@2[3:int]", "root{a{b{c{d}} e} f}"},
    {"EmptyOutermostName", "((EQ 1))", 0, "@1 EQ@2[1:int]", "{EQ}"},
    {"WordAfterLastLeafIgnored", "(a (b 1) x )", 0, "a@1 b@2[1:int]", "a{b}"},
    {"WordBeforeListIsSecondOutermost", "(a (b 1) x (c 2))", 5, "", ""},
    {"PassesEndBeforeWords", "(r (x 1) a b)", 0, "r@1 x@2[1:int]", "r{x}"},
    {"PassesEndBeforeTrailingWords", "(r (x 1)) a b", 0, "r@1 x@2[1:int]", "r{x}"},
    {"DeeperNodeUnlinked", "((a\" \"(a a)))", 0, "@1 a\"@2[] a@3[a:str]", "{a\"}"},
    {"UnclosedQuoteLeafOutermost", "(\" \")", 3, "", ""},
    {"OddQuoteInNameHidesClose", "(r (a\"b 1))", 1, "", ""},
    {"QuotesInNamesHideOpenings", "(r (a\"b 1) (c\" 2))", 0, "r@1 a\"b@2[1:int]", "r{a\"b}"},
};

// GoogleTest finds this overload through the namespace of TreeCase and uses it to print the
// parameter; without it the struct would appear as raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.text;
}

class TreeReading : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeReading, ResultNodesAndShape)
{
    const TreeCase& c = GetParam();
    std::string text = c.text;
    // GetParsedTree takes a writable char pointer, so it gets a separate buffer with its own
    // terminator, and text stays as the reference to compare with.
    std::vector<char> work(text.begin(), text.end());
    work.push_back('\0');
    TREE_STRUCT* pTree = reinterpret_cast<TREE_STRUCT*>(&work);  // must stay untouched on failure
    TREE_STRUCT* const pSentinel = pTree;
    ASSERT_EQ(GetParsedTree(work.data(), &pTree), c.result);
    // Reading stops at the first zero byte, so a terminator written into the middle of the buffer
    // would also be noticed.
    EXPECT_EQ(std::string(work.data()), text) << "the caller's text must not change";
    if (c.result != 0) {
        EXPECT_EQ(pTree, pSentinel);
        // No tree was handed over on failure and pTree still holds the marker address, so it must
        // not be read or freed.
        return;
    }
    ASSERT_NE(pTree, nullptr);
    EXPECT_EQ(NodesText(pTree->pNodes, pTree->iNumNodes), c.nodes);
    EXPECT_EQ(ShapeText(pTree->pNodes[0]), c.shape);
    FreeParsedTree(&pTree);
    EXPECT_EQ(pTree, nullptr);
}

// The name column becomes part of the test name, so every row needs a unique name made only of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, TreeReading, ::testing::ValuesIn(kTrees),
                         [](const auto& info) { return std::string(info.param.name); });

// Null arguments share code 3 with an outermost leaf, so that code alone does not tell a caller
// which of the two happened.
TEST(TreeReader, NullTextOrNullOutGivesThree)
{
    char text[] = "(root (EQ 3))";
    TREE_STRUCT* pTree = nullptr;
    EXPECT_EQ(GetParsedTree(nullptr, &pTree), 3);
    EXPECT_EQ(GetParsedTree(text, nullptr), 3);
    EXPECT_EQ(pTree, nullptr);
}

// Both levels of null are accepted: no pointer to the tree at all, and a pointer that holds null.
TEST(TreeReader, FreeIgnoresNullAndNullsTheTree)
{
    FreeParsedTree(nullptr);
    TREE_STRUCT* pTree = nullptr;
    FreeParsedTree(&pTree);
    EXPECT_EQ(pTree, nullptr);
}

TEST(TreeReader, ReservedWordsAndKeywordKinds)
{
    struct Row {
        const char* text;
        int reserved;
        int kind;
    };
    // The two columns are independent. The leaf name gives the reserved word, 1 to 6 or 0 for
    // other names; its value gives the keyword kind, 0 to 19 or -1. Both need the whole word in
    // the right case: "usage" gives 0 although its value String still gives 6, and "UsageX" gives
    // 0 too. Numbers, booleans and empty quotes have no kind.
    const Row rows[] = {
        {"(r (Usage In))", 1, 0},          {"(r (Type Out))", 2, 1},
        {"(r (Format Info))", 3, 2},       {"(r (Default InOut))", 4, 3},
        {"(r (Description Float))", 5, 4}, {"(r (Labels Integer))", 6, 5},
        {"(r (usage String))", 0, 6},      {"(r (x Boolean))", 0, 7},
        {"(r (x Tap))", 0, 8},             {"(r (x UI))", 0, 9},
        {"(r (x Value))", 0, 10},          {"(r (x Range))", 0, 11},
        {"(r (x List))", 0, 12},           {"(r (x Corner))", 0, 13},
        {"(r (x Increment))", 0, 14},      {"(r (x Steps))", 0, 15},
        {"(r (x Table))", 0, 16},          {"(r (x Gaussian))", 0, 17},
        {"(r (x Dual-Dirac))", 0, 18},     {"(r (x DjRj))", 0, 19},
        {"(r (x in))", 0, -1},             {"(r (x Inout))", 0, -1},
        {"(r (UsageX fast))", 0, -1},      {"(r (x 7))", 0, -1},
        {"(r (x True))", 0, -1},           {"(r (x \"\"))", 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<char> work(row.text, row.text + std::char_traits<char>::length(row.text) + 1);
        TREE_STRUCT* pTree = nullptr;
        ASSERT_EQ(GetParsedTree(work.data(), &pTree), 0);
        // Slot 0 holds the list r, so the only leaf of each text is in slot 1.
        const LEAF_STRUCT* pLeaf = static_cast<const LEAF_STRUCT*>(pTree->pNodes[1].pStruct);
        ASSERT_NE(pLeaf, nullptr);
        EXPECT_EQ(pLeaf->enumReservedWord, row.reserved);
        // This stops the test before pValues[0] is read from a leaf without values.
        ASSERT_EQ(pLeaf->iNumValues, 1);
        EXPECT_EQ(pLeaf->pValues[0].enumStringType, row.kind);
        FreeParsedTree(&pTree);
    }
}

TEST(TreeReader, ValueTypes)
{
    struct Row {
        const char* text;
        int type;
    };
    // The form of the text decides, not its size: twenty nines are still an integer, and 1e999 is
    // still a float. Hexadecimal counts as a float even without a fraction. A leading blank is
    // allowed, but a trailing one turns "12 " into a string, and so does a comma.
    const Row rows[] = {
        {"", VALUE_TYPE_NONE},         {"0", VALUE_TYPE_INTEGER},    {" 12", VALUE_TYPE_INTEGER},
        {"-5", VALUE_TYPE_INTEGER},    {"99999999999999999999", VALUE_TYPE_INTEGER},
        {"2.5", VALUE_TYPE_FLOAT},     {".5", VALUE_TYPE_FLOAT},     {"1e-9", VALUE_TYPE_FLOAT},
        {"0x10", VALUE_TYPE_FLOAT},    {"0x1p3", VALUE_TYPE_FLOAT},  {"INF", VALUE_TYPE_FLOAT},
        {"-Infinity", VALUE_TYPE_FLOAT}, {"NaN", VALUE_TYPE_FLOAT},  {"nan(1)", VALUE_TYPE_FLOAT},
        {"1e999", VALUE_TYPE_FLOAT},   {"0,5", VALUE_TYPE_STRING},   {"12 ", VALUE_TYPE_STRING},
        {"0x", VALUE_TYPE_STRING},     {"True", VALUE_TYPE_BOOLEAN}, {"False", VALUE_TYPE_BOOLEAN},
        {"true", VALUE_TYPE_STRING},   {"TRUE", VALUE_TYPE_STRING},  {"fast", VALUE_TYPE_STRING},
    };
    // Null is checked outside the table because the loop copies each text and needs its length.
    EXPECT_EQ(GetValueType(nullptr), VALUE_TYPE_NONE);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<char> text(row.text, row.text + std::char_traits<char>::length(row.text) + 1);
        EXPECT_EQ(GetValueType(text.data()), row.type);
    }
}

TEST(TreeReader, BalanceCountsOnlyOutsideQuotes)
{
    struct Row {
        const char* text;
        int valid;
        int count;
    };
    // Only the totals are compared, so ")(" is valid here and is refused later by GetParsedTree
    // with code 2. In "(a \"(\" )" the quoted parenthesis is skipped and the count is 1. An
    // unclosed quote hides everything after it. An unbalanced text reports 0, even "(a (b 1)" with
    // its two openings.
    const Row rows[] = {
        {"", 1, 0},           {"(a (b 1))", 1, 2}, {")(", 1, 1},          {"(a \"(\" )", 1, 1},
        {"(a \")\")", 1, 1},  {"(a (b 1)", 0, 0},  {"(a \"(b 1))", 0, 0}, {"\"\"()", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Starting from -1 shows that the count is written in every case, including the invalid
        // ones that give 0.
        int count = -1;
        EXPECT_EQ(ISValidBuffer(row.text, &count), row.valid);
        EXPECT_EQ(count, row.count);
        // The count is optional; the verdict must be the same without it.
        EXPECT_EQ(ISValidBuffer(row.text, nullptr), row.valid);
    }
}

// The tokeniser on its own: what stays in the node array when it stops, and the count it gives.
TEST(Tokeniser, ResultCountAndSlots)
{
    struct Row {
        const char* text;
        int capacity;
        int result;
        int count;
        const char* nodes;
        const char* work;  // the work copy afterwards
    };
    // Quotes around values are overwritten with blanks in the work copy, so "b c" loses its quotes
    // but every other character keeps its position. In the "(\" \")" row the first quote is taken
    // as the leaf name and stays, and only the second is blanked. The last text is unbalanced,
    // which GetParsedTree would refuse with code 1; given straight to the scan it returns 0 and
    // leaves a leaf slot without a record.
    const Row rows[] = {
        {"(r (EQ 1 2 3))", 2, 0, 2, "r@1 EQ@2[1:int,2:int,3:int]", "(r (EQ 1 2 3))"},
        {"(r abc (EQ 3))", 2, 0, 0, "- -", "(r abc (EQ 3))"},
        {"(r (EQ \"b c\"))", 2, 0, 2, "r@1 EQ@2[b c:str]", "(r (EQ  b c ))"},
        {"(r (a \"x\" (y)) (PE 2))", 3, 0, 2, "r@1 PE@2[2:int] -", "(r (a  x  (y)) (PE 2))"},
        {"(r (EQ (1)))", 3, 6, 2, "r@1 EQ@2 -", "(r (EQ (1)))"},
        {"(r (x ) (y 1))", 3, 8, 1, "r@1 - -", "(r (x ) (y 1))"},
        {"(()a a)1 b", 2, 7, 2, "@1 a@1[a:str]", "(()a a)1 b"},
        {"(\" \")", 1, 0, 1, "\"@1[]", "(\"  )"},
        {"(r (a b (c 1)", 3, 0, 3, "r@1 ?@2 b@2", "(r (a b (c 1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<char> work(row.text, row.text + std::char_traits<char>::length(row.text) + 1);
        TREE_STRUCT* pTree = nullptr;
        // The slots must start as zeros: NodesText recognises an unused slot by its null record,
        // zero type and level 0.
        void* pNodes = calloc(static_cast<size_t>(row.capacity), sizeof(NODE_STRUCT));
        ASSERT_NE(pNodes, nullptr);
        pTree = static_cast<TREE_STRUCT*>(calloc(1, sizeof(TREE_STRUCT)));
        ASSERT_NE(pTree, nullptr);
        pTree->pNodes = static_cast<NODE_STRUCT*>(pNodes);
        // This stays at the full capacity after the scan, so NodesText also shows the slots beyond
        // the reported count.
        pTree->iNumNodes = row.capacity;
        // The count goes in as the number of slots available and comes back as the number of nodes
        // kept, for example 3 in and 2 out when one leaf is discarded.
        int count = row.capacity;
        EXPECT_EQ(ScanForNodes(work.data(), &pTree->pNodes, &count), row.result);
        // After an error the returned count is not checked, so the count column has no effect in
        // rows with a non-zero result.
        if (row.result == 0) {
            EXPECT_EQ(count, row.count);
        }
        EXPECT_EQ(NodesText(pTree->pNodes, pTree->iNumNodes), row.nodes);
        EXPECT_STREQ(work.data(), row.work);
        FreeParsedTree(&pTree);  // releases whatever the scan left
    }
}

}  // namespace
