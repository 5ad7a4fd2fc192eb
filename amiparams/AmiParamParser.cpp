// Typed look-ups by dotted path in a parsed AMI parameter string.
#include "AmiParamParser.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "cmn.h"

namespace {

// One list on the search path: the next child to visit and the length of the list's full
// name, which occupies the start of the shared name buffer.
struct SearchFrame {
    const BRANCH_STRUCT* pBranch;
    int iNextChild;
    std::size_t uNameLength;
};

// Grows an array to hold at least uNeeded elements, keeping the first uUsed; false when the
// memory cannot be had, with the array left as it was.
template <class T>
bool s_Reserve(std::unique_ptr<T[]>& p, std::size_t& uCapacity, std::size_t uNeeded,
               std::size_t uUsed)
{
    if (uNeeded <= uCapacity)
        return true;
    std::size_t uNew = uCapacity == 0 ? 64 : uCapacity;
    while (uNew < uNeeded)
        uNew *= 2;
    std::unique_ptr<T[]> pNew(new (std::nothrow) T[uNew]);
    if (!pNew)
        return false;
    for (std::size_t i = 0; i < uUsed; ++i)
        pNew[i] = p[i];
    p = std::move(pNew);
    uCapacity = uNew;
    return true;
}

// True when path is sListName (uListLength bytes), a full stop unless that is empty, and sName.
bool s_PathIs(const char* path, const char* sListName, std::size_t uListLength, const char* sName)
{
    if (std::strncmp(path, sListName, uListLength) != 0)
        return false;
    path += uListLength;
    if (uListLength > 0 && *path++ != '.')
        return false;
    return std::strcmp(path, sName) == 0;
}

const char* s_NameOf(const char* sName)
{
    return sName != nullptr ? sName : "";
}

bool s_EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

}  // namespace

Kolvane::AMI::ParamParser::ParamParser(const char* text) : m_bValid(false), m_pTree(nullptr)
{
    if (text == nullptr)
        return;
    const std::size_t uLength = std::strlen(text);
    std::unique_ptr<char[]> sCopy(new (std::nothrow) char[uLength + 1]);
    if (!sCopy)
        return;
    std::memcpy(sCopy.get(), text, uLength + 1);
    m_bValid = GetParsedTree(sCopy.get(), &m_pTree) == 0;
}

Kolvane::AMI::ParamParser::~ParamParser()
{
    FreeParsedTree(&m_pTree);
}

bool Kolvane::AMI::ParamParser::GetValue(int& value, const char* path) const
{
    double dValue = 0.0;
    if (!GetValue(dValue, path))
        return false;
    // The range test comes first: converting an out-of-range or NaN double is undefined. Its
    // comparisons are quiet, since ordered ones raise a host's invalid-operation trap on a NaN.
    if (std::isgreater(dValue, -2147483649.0) && std::isless(dValue, 2147483648.0))
        value = static_cast<int>(dValue);
    else
        value = INT_MIN;
    return true;
}

bool Kolvane::AMI::ParamParser::GetValue(double& value, const char* path) const
{
    const LEAF_STRUCT* pLeaf = GetLeaf(path);
    if (pLeaf == nullptr || pLeaf->iNumValues < 1 || pLeaf->pValues == nullptr)
        return false;
    const VALUE_STRUCT& first = pLeaf->pValues[0];
    if (first.enumValueType != VALUE_TYPE_INTEGER && first.enumValueType != VALUE_TYPE_FLOAT)
        return false;
    value = CMN_StrToDoubleC(first.sValue, nullptr);
    return true;
}

bool Kolvane::AMI::ParamParser::GetValue(bool& value, const char* path) const
{
    const LEAF_STRUCT* pLeaf = GetLeaf(path);
    if (pLeaf == nullptr || pLeaf->iNumValues < 1 || pLeaf->pValues == nullptr)
        return false;
    const VALUE_STRUCT& first = pLeaf->pValues[0];
    if (first.enumValueType != VALUE_TYPE_BOOLEAN)
        return false;
    value = s_EqualsIgnoringCase(first.sValue, "true");
    return true;
}

bool Kolvane::AMI::ParamParser::GetValue(char*& value, const char* path) const
{
    const LEAF_STRUCT* pLeaf = GetLeaf(path);
    if (pLeaf == nullptr || pLeaf->iNumValues < 1 || pLeaf->pValues == nullptr)
        return false;
    const VALUE_STRUCT& first = pLeaf->pValues[0];
    if (first.enumValueType != VALUE_TYPE_STRING)
        return false;
    const std::size_t uLength = std::strlen(first.sValue);
    char* sCopy = new (std::nothrow) char[uLength + 1];
    if (sCopy == nullptr)
        return false;
    std::memcpy(sCopy, first.sValue, uLength + 1);
    delete[] value;
    value = sCopy;
    return true;
}

const LEAF_STRUCT* Kolvane::AMI::ParamParser::GetLeaf(const char* path) const
{
    if (!m_bValid || m_pTree == nullptr || m_pTree->pNodes == nullptr || m_pTree->iNumNodes < 1 ||
        m_pTree->pNodes[0].pStruct == nullptr ||
        m_pTree->pNodes[0].enumNodeType != NODE_TYPE_BRANCH || path == nullptr)
        return nullptr;
    return FindLeafWithName(static_cast<const BRANCH_STRUCT*>(m_pTree->pNodes[0].pStruct), path,
                            "");
}

// Depth first in document order, a list's whole subtree before the children that follow it.
// The walk keeps its own stack and one name buffer, so a list nested however deep costs memory
// in proportion to the text and never the thread's stack.
const LEAF_STRUCT* Kolvane::AMI::ParamParser::FindLeafWithName(const BRANCH_STRUCT* branch,
                                                               const char* path,
                                                               const char* prefix) const
{
    assert(branch);
    if (branch->iNumChildren <= 0 || path == nullptr)
        return nullptr;

    std::unique_ptr<char[]> sName;
    std::size_t uNameCapacity = 0;
    std::unique_ptr<SearchFrame[]> pFrames;
    std::size_t uFrameCapacity = 0;
    std::size_t uFrames = 0;

    // Writes a list's full name behind its enclosing list's uLength bytes; false on exhaustion.
    auto appendName = [&](std::size_t uLength, const char* sOwn, std::size_t* puNewLength) {
        const std::size_t uOwn = std::strlen(sOwn);
        const std::size_t uNeeded = uLength + 1 + uOwn;
        if (!s_Reserve(sName, uNameCapacity, uNeeded, uLength))
            return false;
        if (uLength > 0)
            sName[uLength++] = '.';
        std::memcpy(sName.get() + uLength, sOwn, uOwn);
        *puNewLength = uLength + uOwn;
        return true;
    };

    const char* sPrefix = prefix != nullptr ? prefix : "";
    std::size_t uPrefix = std::strlen(sPrefix);
    if (!s_Reserve(sName, uNameCapacity, uPrefix + 1, 0))
        return nullptr;
    std::memcpy(sName.get(), sPrefix, uPrefix);
    std::size_t uRootLength = 0;
    if (!appendName(uPrefix, s_NameOf(branch->sName), &uRootLength) ||
        !s_Reserve(pFrames, uFrameCapacity, 1, 0))
        return nullptr;
    pFrames[uFrames++] = SearchFrame{branch, 0, uRootLength};

    while (uFrames > 0) {
        SearchFrame& frame = pFrames[uFrames - 1];
        if (frame.iNextChild >= frame.pBranch->iNumChildren) {
            --uFrames;
            continue;
        }
        const NODE_STRUCT& node = frame.pBranch->pChildren[frame.iNextChild++];
        if (node.enumNodeType == NODE_TYPE_LEAF) {
            const LEAF_STRUCT* pLeaf = static_cast<const LEAF_STRUCT*>(node.pStruct);
            if (pLeaf != nullptr &&
                s_PathIs(path, sName.get(), frame.uNameLength, s_NameOf(pLeaf->sName)))
                return pLeaf;
            continue;
        }
        assert(node.enumNodeType == NODE_TYPE_BRANCH);
        const BRANCH_STRUCT* pChild = static_cast<const BRANCH_STRUCT*>(node.pStruct);
        if (pChild == nullptr || pChild->iNumChildren <= 0)
            continue;
        const std::size_t uParentLength = frame.uNameLength;  // frame may move when growing
        std::size_t uChildLength = 0;
        if (!appendName(uParentLength, s_NameOf(pChild->sName), &uChildLength) ||
            !s_Reserve(pFrames, uFrameCapacity, uFrames + 1, uFrames))
            return nullptr;
        pFrames[uFrames++] = SearchFrame{pChild, 0, uChildLength};
    }
    return nullptr;
}

bool Kolvane::AMI::ParamParser::IsParamLeafBranch(const BRANCH_STRUCT* branch) const
{
    assert(branch);
    return branch->iNumChildren >= 1 && branch->pChildren[0].enumNodeType == NODE_TYPE_LEAF;
}
