// Fuzz target: arbitrary bytes through the tree reader, the typed look-ups and the release.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AmiParamParser.h"
#include "ami.h"

namespace {

// Feeds arbitrary bytes to GetParsedTree, checks its result code and that the input is unchanged,
// and walks a successful tree before releasing it. CollectPaths checks the records it visits and
// gathers leaf paths as string copies, which therefore outlive FreeParsedTree. A ParamParser is
// then built from the same text, and LookUpEverything tries the typed getters on a fixed set of
// paths and on the gathered ones. Require aborts on a broken rule, which the fuzzer reports as a
// crash, and it works in builds that disable assert.
void Require(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Collects the full paths of up to kMaxPaths leaves; every record is read on the way, so a
// dangling or short array shows up under the sanitizers.
const std::size_t kMaxPaths = 16;

void CollectPaths(const BRANCH_STRUCT* pList, const std::string& fullName, int iDepth,
                  std::vector<std::string>& paths)
{
    Require(pList->iNumChildren >= 0);
    // Count and pointer must agree in both directions: no array for zero children, and no missing
    // array for a positive count.
    Require((pList->iNumChildren == 0) == (pList->pChildren == nullptr));
    for (int i = 0; i < pList->iNumChildren; ++i) {
        const NODE_STRUCT& node = pList->pChildren[i];
        Require(node.enumNodeType == NODE_TYPE_BRANCH || node.enumNodeType == NODE_TYPE_LEAF);
        if (node.pStruct == nullptr)
            continue;
        if (node.enumNodeType == NODE_TYPE_LEAF) {
            const LEAF_STRUCT* pLeaf = static_cast<const LEAF_STRUCT*>(node.pStruct);
            Require(pLeaf->sName != nullptr && pLeaf->iNumValues >= 0);
            for (int v = 0; v < pLeaf->iNumValues; ++v) {
                Require(pLeaf->pValues[v].sValue != nullptr);
                // Measuring the length reads the value up to its NUL, so an unterminated one shows
                // under the sanitizers.
                Require(std::strlen(pLeaf->pValues[v].sValue) < 1u << 20);
            }
            // Once the list is full, further leaves are still checked; only their paths are not
            // kept.
            if (paths.size() < kMaxPaths)
                paths.push_back(fullName.empty() ? pLeaf->sName : fullName + '.' + pLeaf->sName);
            continue;
        }
        const BRANCH_STRUCT* pChild = static_cast<const BRANCH_STRUCT*>(node.pStruct);
        Require(pChild->sName != nullptr);
        // Bounds the recursion on deeply nested input; branches below that depth are not entered.
        // Names join with dots, so leaf c in branch b of root a gives a.b.c.
        if (iDepth < 64)
            CollectPaths(pChild, fullName.empty() ? pChild->sName : fullName + '.' + pChild->sName,
                         iDepth + 1, paths);
    }
}

void LookUpEverything(const Kolvane::AMI::ParamParser& parser, const char* path)
{
    // The results of the number and bool reads are ignored because either outcome is legal for
    // arbitrary text.
    int i = 0;
    double d = 0.0;
    bool b = false;
    char* s = nullptr;
    parser.GetValue(i, path);
    parser.GetValue(d, path);
    parser.GetValue(b, path);
    if (parser.GetValue(s, path))
        Require(s != nullptr);
    if (parser.GetValue(s, path))  // a second read replaces the first array
        Require(s != nullptr);
    // The array belongs to the caller. If both reads failed, s is still null and the delete does
    // nothing.
    delete[] s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string text = original;

    // A recognisable non-null value that is never dereferenced; a failed parse must leave it as it
    // was.
    TREE_STRUCT* pTree = reinterpret_cast<TREE_STRUCT*>(&text);
    TREE_STRUCT* const pUntouched = pTree;
    const int iResult = GetParsedTree(&text[0], &pTree);
    Require(iResult >= 0 && iResult <= 8);
    Require(text == original);
    std::vector<std::string> paths;
    if (iResult != 0) {
        Require(pTree == pUntouched);
    } else {
        Require(pTree != nullptr && pTree->iNumNodes >= 1 && pTree->pNodes != nullptr);
        const NODE_STRUCT& first = pTree->pNodes[0];
        if (first.pStruct != nullptr && first.enumNodeType == NODE_TYPE_BRANCH) {
            const BRANCH_STRUCT* pRoot = static_cast<const BRANCH_STRUCT*>(first.pStruct);
            CollectPaths(pRoot, pRoot->sName, 0, paths);
        }
        FreeParsedTree(&pTree);
        Require(pTree == nullptr);
    }

    const Kolvane::AMI::ParamParser parser(text.c_str());
    // Includes the degenerate paths: an empty one and a lone separator.
    static const char* const kPaths[] = {"Ondrava.EQ", "Sabrek.PE", "Sabrek.gain_adjust",
                                         "Ondrava.Mode", "EQ", "", "."};
    for (const char* path : kPaths)
        LookUpEverything(parser, path);
    for (const std::string& path : paths) {
        // A leaf collected at a path is found there (perhaps an earlier one of the same name).
        const LEAF_STRUCT* pLeaf = parser.GetLeaf(path.c_str());
        Require(pLeaf != nullptr);
        const std::size_t uName = std::strlen(pLeaf->sName);
        // The leaf's name must be the tail of the path: for a.b.c and leaf c, one character is
        // compared from offset 4. The length test comes first, as the subtraction would wrap for a
        // longer name.
        Require(uName <= path.size() && path.compare(path.size() - uName, uName, pLeaf->sName) == 0);
        LookUpEverything(parser, path.c_str());
    }
    return 0;
}
