/* AMI parameter tree reader: whole-text checks, tokeniser, linking and release. */
#include "ami.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "cmn.h"

/* ---- records ---------------------------------------------------------------------------- */

static void s_FreeLeaf(LEAF_STRUCT* pLeaf)
{
    /* CMN_freeSetNull aborts on a null pointer, so each release is guarded. It nulls just this
       function's own copy of pLeaf, so the slot that held the record must be cleared by the
       caller. */
    int i;
    for (i = 0; i < pLeaf->iNumValues; ++i)
        if (pLeaf->pValues[i].sValue != NULL)
            CMN_freeSetNull((void**)&pLeaf->pValues[i].sValue);
    if (pLeaf->pValues != NULL)
        CMN_freeSetNull((void**)&pLeaf->pValues);
    if (pLeaf->sName != NULL)
        CMN_freeSetNull((void**)&pLeaf->sName);
    CMN_freeSetNull((void**)&pLeaf);
}

/* Frees the name, the child array and the record, but not the children's records: those belong to
   the node array, which FreeParsedTree walks. */
static void s_FreeBranch(BRANCH_STRUCT* pBranch)
{
    if (pBranch->sName != NULL)
        CMN_freeSetNull((void**)&pBranch->sName);
    if (pBranch->pChildren != NULL)
        CMN_freeSetNull((void**)&pBranch->pChildren);
    CMN_freeSetNull((void**)&pBranch);
}

/* Walks the flat node array rather than the child links, so a record reachable from both is freed
   once. */
void FreeParsedTree(TREE_STRUCT** tree)
{
    int i;
    if (tree == NULL || *tree == NULL)
        return;
    if ((*tree)->pNodes != NULL) {
        /* iNumNodes is the full length of the array, so a record left in a slot by a failed scan
           is released too. Unused slots are zero and are skipped by the null test. */
        for (i = 0; i < (*tree)->iNumNodes; ++i) {
            NODE_STRUCT* pNode = &(*tree)->pNodes[i];
            if (pNode->pStruct == NULL)
                continue;
            if (pNode->enumNodeType == NODE_TYPE_LEAF)
                s_FreeLeaf((LEAF_STRUCT*)pNode->pStruct);
            else
                s_FreeBranch((BRANCH_STRUCT*)pNode->pStruct);
            pNode->pStruct = NULL;
        }
        CMN_freeSetNull((void**)&(*tree)->pNodes);
    }
    CMN_freeSetNull((void**)tree);
}

/* ---- value classification --------------------------------------------------------------- */

static const char* const s_asStringTypes[] = {
    "In",  "Out",   "Info",  "InOut",  "Float",  "Integer",   "String",   "Boolean",    "Tap",  "UI",
    "Value", "Range", "List", "Corner", "Increment", "Steps", "Table", "Gaussian", "Dual-Dirac", "DjRj",
};

/* The position plus one is the RESERVED_WORD_* number, so the order must match that enumeration:
   "Usage" at 0 gives 1, "Labels" at 5 gives 6. */
static const char* const s_asReservedWords[] = {
    "Usage", "Type", "Format", "Default", "Description", "Labels",
};

static void s_setStringType(VALUE_STRUCT* value, const char* text)
{
    int i;
    /* The table index is stored as the STRING_TYPE_* number, so the table and the enumeration must
       keep the same order. Without a match the field stays as it was, which is why s_AppendValue
       presets STRING_TYPE_NONE. */
    for (i = 0; i < (int)(sizeof s_asStringTypes / sizeof s_asStringTypes[0]); ++i) {
        if (strcmp(text, s_asStringTypes[i]) == 0) {
            value->enumStringType = i;
            return;
        }
    }
}

static int s_ReservedWord(const char* sName)
{
    int i;
    for (i = 0; i < (int)(sizeof s_asReservedWords / sizeof s_asReservedWords[0]); ++i)
        if (strcmp(sName, s_asReservedWords[i]) == 0)
            return i + 1;
    return RESERVED_WORD_NONE;
}

/* Tries the narrowest reading first, and a number counts if the conversion consumes the whole
   text. "12" is an integer; in "1.5" the integer conversion stops at the full stop and the real
   one reaches the end; "12ab" stops both and ends as a string. */
int GetValueType(char* text)
{
    char* pEnd = NULL;
    if (text == NULL || text[0] == '\0')
        return VALUE_TYPE_NONE;
    (void)CMN_StrToLongC(text, &pEnd);
    if (*pEnd == '\0')
        return VALUE_TYPE_INTEGER;
    (void)CMN_StrToDoubleC(text, &pEnd);
    if (*pEnd == '\0')
        return VALUE_TYPE_FLOAT;
    if (strcmp(text, "True") == 0 || strcmp(text, "False") == 0)
        return VALUE_TYPE_BOOLEAN;
    return VALUE_TYPE_STRING;
}

/* ---- whole-text check ------------------------------------------------------------------- */

int ISValidBuffer(const char* text, int* count)
{
    /* Compares totals, not order, so "(a))(" passes here; the depth tests during the scan deal
       with order. A null text counts as balanced with no lists. */
    long long llOpen = 0;
    long long llClose = 0;
    int bInQuotes = 0;
    const char* p;
    for (p = text; p != NULL && *p != '\0'; ++p) {
        if (*p == '"')
            bInQuotes = !bInQuotes;
        else if (!bInQuotes && *p == '(')
            ++llOpen;
        else if (!bInQuotes && *p == ')')
            ++llClose;
    }
    /* A count that does not fit the node count is refused as unbalanced. */
    if (llOpen != llClose || llOpen > INT_MAX) {
        if (count != NULL)
            *count = 0;
        return 0;
    }
    if (count != NULL)
        *count = (int)llOpen;
    return 1;
}

/* ---- tokeniser -------------------------------------------------------------------------- */

enum { KIND_NONE, KIND_LIST, KIND_LEAF };

/* State carried from one name scan to the next. A pass starts at pResume, and s_MakeNode and
   s_ScanValues move that on. */
typedef struct {
    NODE_STRUCT* pNodes;
    int iCapacity;
    /* Slots filled so far, and so the index of the next one; a discarded leaf is not counted and
       its slot is reused. */
    int iMade;
    /* Passes used, limited by iCapacity; a ")" met during a name scan gives one back. */
    int iPass;
    long lDepth; /* twice the open lists; wider than a level so that no text can overflow it */
    char* pResume;
} SCAN_STATE;

/* A copy of [pStart, pEnd) without its trailing whitespace, or null on exhaustion. */
static char* s_TrimmedCopy(const char* pStart, const char* pEnd)
{
    /* An empty or all-blank range gives an empty string, not null. A length beyond INT_MAX also
       gives null, so callers report it as exhaustion. */
    ptrdiff_t len = pEnd - pStart;
    while (len > 0 && CMN_IsWhitespace((unsigned char)pStart[len - 1]))
        --len;
    if (len > INT_MAX)
        return NULL;
    return CMN_StrMakeN(pStart, (int)len);
}

/* Appends one value; 0 on exhaustion, with the leaf left as it was. */
static int s_AppendValue(LEAF_STRUCT* pLeaf, const char* pStart, const char* pEnd)
{
    VALUE_STRUCT* pValue;
    /* Works on a local pointer because CMN_realloc overwrites its argument with null on failure,
       while the old block is still allocated and must stay reachable from the leaf. */
    void* pValues = pLeaf->pValues;
    int bGrown;
    char* sText;
    if (pLeaf->iNumValues == INT_MAX)
        return 0;
    sText = s_TrimmedCopy(pStart, pEnd);
    if (sText == NULL)
        return 0;
    /* The leaf keeps its old array until the new one is safely had. */
    if (pValues == NULL)
        bGrown = CMN_malloc(&pValues, sizeof(VALUE_STRUCT));
    else
        bGrown = CMN_realloc(&pValues, ((uint64_t)pLeaf->iNumValues + 1) * sizeof(VALUE_STRUCT));
    if (!bGrown) {
        CMN_freeSetNull((void**)&sText);
        return 0;
    }
    pLeaf->pValues = (VALUE_STRUCT*)pValues;
    pValue = &pLeaf->pValues[pLeaf->iNumValues];
    pValue->sValue = sText;
    pValue->enumStringType = STRING_TYPE_NONE;
    pValue->enumValueType = GetValueType(sText);
    if (pValue->enumValueType == VALUE_TYPE_STRING)
        s_setStringType(pValue, sText);
    /* Counted last, once all three fields are set, because s_FreeLeaf reads exactly iNumValues
       entries and a grown array is not zeroed. */
    ++pLeaf->iNumValues;
    return 1;
}

/* A "(" among a leaf's values: drop the leaf with all its text up to its own ")". */
static int s_DiscardLeaf(SCAN_STATE* pScan, NODE_STRUCT* pSlot, char* p, int* pbDiscarded)
{
    /* Starts at 1 for the leaf's own "("; the cursor is still on the inner one, which the loop
       counts. For "(B 1 (C 2) 3)" the count goes 1, 2, 1, 0 and stops at the last ")". */
    long lOpen = 1;
    s_FreeLeaf((LEAF_STRUCT*)pSlot->pStruct);
    pSlot->pStruct = NULL;
    while (*p != '\0') {
        /* Quoted text is stepped over so that parentheses inside it do not change the count. */
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"')
                ++p;
            if (*p == '\0')
                break;
        } else if (*p == '(') {
            ++lOpen;
        } else if (*p == ')' && --lOpen == 0) {
            ++p;
            CMN_EatWhitespace(&p);
            pScan->pResume = p;
            *pbDiscarded = 1;
            /* Zeroes the slot for the next node to use. The inner lists were not added to lDepth,
               so taking off the leaf's own 2 restores the depth of the enclosing list. */
            memset(pSlot, 0, sizeof *pSlot);
            if (pScan->lDepth <= 1)
                return TREE_STRAY_CLOSING;
            pScan->lDepth -= 2;
            return TREE_OK;
        }
        ++p;
    }
    /* The text ended first: the slot, without a record, stays as a node. */
    return TREE_OK;
}

/* Reads the values of the leaf in pSlot from the resume position. */
static int s_ScanValues(SCAN_STATE* pScan, NODE_STRUCT* pSlot, int* pbDiscarded)
{
    /* Splits the text into values at whitespace and at the closing ")". In "(B 1 2)" the "2" after
       the blank stores "1", and the ")" stores "2". */
    LEAF_STRUCT* pLeaf = (LEAF_STRUCT*)pSlot->pStruct;
    char* p = pScan->pResume;
    char* pStart = p;
    char* pEnd = NULL;
    int bBlank = 0;
    *pbDiscarded = 0;
    while (*p != '\0') {
        const char c = *p;
        if (c == '(')
            return s_DiscardLeaf(pScan, pSlot, p, pbDiscarded);
        if (c == ')') {
            /* The range may end in blanks, as in "(B 1 )"; s_TrimmedCopy removes them, so pEnd is
               not needed here. */
            if (!s_AppendValue(pLeaf, pStart, p))
                return TREE_NO_MEMORY;
            ++p;
            CMN_EatWhitespace(&p);
            pScan->pResume = p;
            if (pScan->lDepth <= 1)
                return TREE_STRAY_CLOSING;
            pScan->lDepth -= 2;
            return TREE_OK;
        }
        if (CMN_IsWhitespace((unsigned char)c)) {
            if (!bBlank) {
                pEnd = p;
                bBlank = 1;
            }
            ++p;
        } else if (bBlank) {
            /* The cursor does not advance in this branch, so the character that starts the next
               value is read again and an opening quote still reaches the quote branch. */
            if (!s_AppendValue(pLeaf, pStart, pEnd))
                return TREE_NO_MEMORY;
            pStart = p;
            pScan->pResume = p;
            bBlank = 0;
        } else if (c == '"') {
            /* The quotes become blanks, so the closing one ends the token like whitespace. */
            *p++ = ' ';
            pStart = p;
            pScan->pResume = p;
            /* Everything up to the closing quote belongs to the value, including blanks and
               parentheses, so "a (b)" in quotes stays one value. */
            while (*p != '\0' && *p != '"')
                ++p;
            if (*p == '\0')
                return TREE_OK;
            *p = ' ';
        } else {
            ++p;
        }
    }
    return TREE_OK;
}

/* Makes the node that ends one pass's name scan; the cursor is on its "(" or first value. */
static int s_MakeNode(SCAN_STATE* pScan, int iKind, char* pNameStart, char* pNameEnd, char* p)
{
    NODE_STRUCT* pSlot;
    void* pRecord = NULL;
    char* sName;
    int bDiscarded = 0;
    int iResult;
    if (pScan->iMade >= pScan->iCapacity)
        return TREE_TOO_MANY_NODES;
    /* A name end noted before a ")" stays in place while the name start moves past that ")".
       Refusing the pair here keeps it from being reported as lack of memory. */
    if (pNameEnd < pNameStart)
        return TREE_NAME_REVERSED;
    sName = s_TrimmedCopy(pNameStart, pNameEnd);
    if (sName == NULL)
        return TREE_NO_MEMORY;
    /* The record comes back zeroed, and s_AppendValue and s_AppendChild rely on its null array
       pointer to choose a first allocation. */
    if (!CMN_malloc(&pRecord, iKind == KIND_LIST ? sizeof(BRANCH_STRUCT) : sizeof(LEAF_STRUCT))) {
        CMN_freeSetNull((void**)&sName);
        return TREE_NO_MEMORY;
    }
    pScan->pResume = p;
    pSlot = &pScan->pNodes[pScan->iMade];
    /* Both halves of the depth have been added by now, so in "(A (B 1))" A is made at depth 2,
       level 1, and B at depth 4, level 2. */
    pSlot->iLevel = (int)(pScan->lDepth / 2);
    /* The slot takes the record before the values are read, so if that fails FreeParsedTree can
       still find it. */
    pSlot->pStruct = pRecord;
    if (iKind == KIND_LIST) {
        pSlot->enumNodeType = NODE_TYPE_BRANCH;
        ((BRANCH_STRUCT*)pRecord)->sName = sName;
        /* The resume position is on the child's "(", so the next pass starts by opening that
           child. */
        ++pScan->iMade;
        return TREE_OK;
    }
    pSlot->enumNodeType = NODE_TYPE_LEAF;
    ((LEAF_STRUCT*)pRecord)->sName = sName;
    ((LEAF_STRUCT*)pRecord)->enumReservedWord = s_ReservedWord(sName);
    iResult = s_ScanValues(pScan, pSlot, &bDiscarded);
    if (iResult == TREE_OK && !bDiscarded)
        ++pScan->iMade;
    return iResult;
}

/* Each pass reads one name and ends at what follows it: a "(" makes a list, a value makes a leaf.
   On failure *count is unchanged and the records made so far stay in *nodes for the caller to
   release. */
int ScanForNodes(char* text, NODE_STRUCT** nodes, int* count)
{
    SCAN_STATE scan;
    if (text == NULL || nodes == NULL || count == NULL || (*count > 0 && *nodes == NULL))
        return TREE_NO_LIST;
    scan.pNodes = *nodes;
    scan.iCapacity = *count;
    scan.iMade = 0;
    scan.iPass = 0;
    scan.lDepth = 0;
    scan.pResume = text;
    while (scan.iPass < scan.iCapacity) {
        int iKind = KIND_NONE;
        char* p = scan.pResume;
        char* pNameStart = p;
        char* pNameEnd = NULL;
        int bBlank = 0;
        if (*p == '(') {
            ++p;
            /* First half of this list's depth; the second is added when its name ends, so the
               depth is odd while a name is being read. */
            ++scan.lDepth;
            CMN_EatWhitespace(&p);
            pNameStart = p;
        }
        while (*p != '\0') {
            const char c = *p;
            if (c == '(') {
                iKind = KIND_LIST;
                ++scan.lDepth;
                /* No blank came before the "(", as in "A(B 1)", so the name ends right here. */
                if (pNameEnd == NULL)
                    pNameEnd = p;
                break;
            }
            if (c == ')') {
                /* A closing list does not use up a pass. */
                ++p;
                CMN_EatWhitespace(&p);
                if (scan.lDepth <= 1)
                    return TREE_STRAY_CLOSING;
                scan.lDepth -= 2;
                if (scan.iPass <= 0)
                    return TREE_STRAY_CLOSING;
                /* The loop still ends, since every pass given back has consumed one ")". */
                --scan.iPass;
                scan.pResume = p;
                /* A sibling that follows directly is opened within the same pass, and its name is
                   read by the same loop. */
                if (*p == '(') {
                    ++p;
                    ++scan.lDepth;
                }
                CMN_EatWhitespace(&p);
                pNameStart = p;
                continue;
            }
            if (CMN_IsWhitespace((unsigned char)c)) {
                if (!bBlank) {
                    pNameEnd = p;
                    bBlank = 1;
                }
                ++p;
                continue;
            }
            /* Text after the blank that ended the name is the first value, so this is a leaf; a
               "(" there was already taken as a list above. */
            if (bBlank) {
                iKind = KIND_LEAF;
                ++scan.lDepth;
                break;
            }
            ++p;
        }
        if (iKind != KIND_NONE) {
            const int iResult = s_MakeNode(&scan, iKind, pNameStart, pNameEnd, p);
            if (iResult != TREE_OK)
                return iResult;
        }
        ++scan.iPass;
    }
    /* Discarded leaves and lists inside them were counted as "(" but made no node, so the result
       can be smaller than the capacity. */
    if (scan.iMade < *count)
        *count = scan.iMade;
    return TREE_OK;
}

/* ---- linking ---------------------------------------------------------------------------- */

/* Appends a copy of pNode to the list; 0 on exhaustion, with the list left as it was. */
static int s_AppendChild(BRANCH_STRUCT* pList, const NODE_STRUCT* pNode)
{
    void* pChildren = pList->pChildren;
    int bGrown;
    if (pChildren == NULL)
        bGrown = CMN_malloc(&pChildren, sizeof(NODE_STRUCT));
    else
        bGrown = CMN_realloc(&pChildren, ((uint64_t)pList->iNumChildren + 1) * sizeof(NODE_STRUCT));
    if (!bGrown)
        return 0;
    pList->pChildren = (NODE_STRUCT*)pChildren;
    /* The copy shares pStruct with the node array, so children added to a nested list later are
       visible through its parent as well. */
    pList->pChildren[pList->iNumChildren++] = *pNode;
    return 1;
}

/*  pNodes : the iMade nodes of a scan, in document order */
static int s_LinkNodes(NODE_STRUCT* pNodes, int iMade)
{
    /* Keeps the chain of open lists on a stack whose levels rise by one per entry, so the deepest
       level plus one bounds its size. */
    NODE_STRUCT* pStack = NULL;
    int iDeepest = 0;
    int iTop = 0;
    int iResult = TREE_OK;
    int i;
    if (iMade == 0)
        return TREE_OK;
    for (i = 0; i < iMade; ++i)
        if (pNodes[i].iLevel > iDeepest)
            iDeepest = pNodes[i].iLevel;
    if (!CMN_malloc((void**)&pStack, ((uint64_t)iDeepest + 1) * sizeof(NODE_STRUCT)))
        return TREE_NO_MEMORY;
    for (i = 0; i < iMade && iResult == TREE_OK; ++i) {
        const NODE_STRUCT* pNode = &pNodes[i];
        BRANCH_STRUCT* pList;
        /* If the first node is a leaf, the bottom entry stays zero: level 0 without a record. For
           "(A 1)" the leaf at level 1 then finds no list and the result is TREE_NO_LIST. */
        if (i == 0 && pNode->enumNodeType == NODE_TYPE_BRANCH) {
            pStack[0] = *pNode;
            continue;
        }
        /* Drops lists that ended before this node. In "(A (B (C 1)) (D 2))" D is at level 2, so B
           is popped and A becomes the parent. If the bottom is not above the node either, as for C
           in "(A (B 1)) (C 2)", it is a second outermost list. */
        while (iResult == TREE_OK && pStack[iTop].iLevel >= pNode->iLevel) {
            if (iTop == 0)
                iResult = TREE_SECOND_OUTERMOST;
            else
                --iTop;
        }
        if (iResult != TREE_OK)
            break;
        pList = (BRANCH_STRUCT*)pStack[iTop].pStruct;
        if (pList == NULL) {
            iResult = TREE_NO_LIST;
            break;
        }
        /* A node deeper than one below its list stays unlinked, and so does its subtree. */
        if (pNode->iLevel != pStack[iTop].iLevel + 1)
            continue;
        if (!s_AppendChild(pList, pNode))
            iResult = TREE_NO_MEMORY;
        else if (pNode->enumNodeType == NODE_TYPE_BRANCH)
            pStack[++iTop] = *pNode;
    }
    CMN_freeSetNull((void**)&pStack);
    return iResult;
}

/* ---- whole parse ------------------------------------------------------------------------ */

int GetParsedTree(char* text, TREE_STRUCT** out)
{
    /* Checks the text, scans a private copy into the node array, then links the nodes; *out is
       written once all of that has succeeded. */
    TREE_STRUCT* pTree = NULL;
    char* sWork = NULL;
    char* pText = text;
    int iCount = 0;
    int iResult;
    if (text == NULL || out == NULL)
        return TREE_NO_LIST;
    CMN_EatWhitespace(&pText);
    if (*pText != '(')
        return TREE_NO_OPENING;
    if (!ISValidBuffer(pText, &iCount))
        return TREE_UNBALANCED;
    if (!CMN_malloc((void**)&pTree, sizeof(TREE_STRUCT)))
        return TREE_NO_MEMORY;
    /* Stands as the result if either allocation below fails. */
    iResult = TREE_NO_MEMORY;
    /* The text starts with "(", so iCount is at least 1 here; CMN_malloc aborts on a size of zero. */
    if (CMN_malloc((void**)&pTree->pNodes, (uint64_t)iCount * sizeof(NODE_STRUCT))) {
        /* Set to the full array length before the scan and left there, so cleanup covers all
           slots. The scan lowers iCount alone. */
        pTree->iNumNodes = iCount;
        sWork = CMN_StrMake(pText);
    }
    if (sWork != NULL) {
        iResult = ScanForNodes(sWork, &pTree->pNodes, &iCount);
        if (iResult == TREE_OK)
            iResult = s_LinkNodes(pTree->pNodes, iCount);
        /* Names and values are separate copies, so nothing in the tree points into the work text. */
        CMN_freeSetNull((void**)&sWork);
    }
    if (iResult != TREE_OK) {
        FreeParsedTree(&pTree);
        return iResult;
    }
    *out = pTree;
    return TREE_OK;
}
