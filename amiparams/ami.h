/* AMI parameter tree: records and the reader that fills them from a parameter string. */
#ifndef AMIPARAMS_AMI_H
#define AMIPARAMS_AMI_H

#ifdef __cplusplus
extern "C" {
#endif

enum { NODE_TYPE_BRANCH = 0, NODE_TYPE_LEAF = 1 };

enum {
    VALUE_TYPE_NONE = -1,
    VALUE_TYPE_STRING = 0,
    VALUE_TYPE_INTEGER = 1,
    VALUE_TYPE_BOOLEAN = 2,
    VALUE_TYPE_FLOAT = 3
};

/* A leaf name that is a reserved word of the standard (exact, case-sensitive). */
enum {
    RESERVED_WORD_NONE = 0,
    RESERVED_WORD_USAGE = 1,
    RESERVED_WORD_TYPE = 2,
    RESERVED_WORD_FORMAT = 3,
    RESERVED_WORD_DEFAULT = 4,
    RESERVED_WORD_DESCRIPTION = 5,
    RESERVED_WORD_LABELS = 6
};

/* A string value that is a keyword of the standard (exact, case-sensitive). */
enum {
    STRING_TYPE_NONE = -1,
    STRING_TYPE_IN = 0,
    STRING_TYPE_OUT = 1,
    STRING_TYPE_INFO = 2,
    STRING_TYPE_INOUT = 3,
    STRING_TYPE_FLOAT = 4,
    STRING_TYPE_INTEGER = 5,
    STRING_TYPE_STRING = 6,
    STRING_TYPE_BOOLEAN = 7,
    STRING_TYPE_TAP = 8,
    STRING_TYPE_UI = 9,
    STRING_TYPE_VALUE = 10,
    STRING_TYPE_RANGE = 11,
    STRING_TYPE_LIST = 12,
    STRING_TYPE_CORNER = 13,
    STRING_TYPE_INCREMENT = 14,
    STRING_TYPE_STEPS = 15,
    STRING_TYPE_TABLE = 16,
    STRING_TYPE_GAUSSIAN = 17,
    STRING_TYPE_DUAL_DIRAC = 18,
    STRING_TYPE_DJRJ = 19
};

/* Results of GetParsedTree. */
enum {
    TREE_OK = 0,
    TREE_UNBALANCED = 1,
    TREE_NO_OPENING = 2,
    TREE_NO_LIST = 3,
    TREE_NO_MEMORY = 4,
    TREE_SECOND_OUTERMOST = 5,
    TREE_STRAY_CLOSING = 6,
    TREE_TOO_MANY_NODES = 7,
    TREE_NAME_REVERSED = 8
};

typedef struct {
    char* sValue;       /* owned; quotes and trailing whitespace removed */
    int enumValueType;  /* VALUE_TYPE_* */
    int enumStringType; /* STRING_TYPE_* for a string value, else STRING_TYPE_NONE */
} VALUE_STRUCT;

typedef struct {
    int enumNodeType; /* NODE_TYPE_* */
    int iLevel;       /* 1 for the outermost list */
    void* pStruct;    /* BRANCH_STRUCT or LEAF_STRUCT by type; null when discarded */
} NODE_STRUCT;

typedef struct _tagBranchStruct {
    char* sName;            /* owned; may be empty */
    NODE_STRUCT* pChildren; /* owned array of copies that share the node array's records */
    int iNumChildren;
} BRANCH_STRUCT;

typedef struct {
    char* sName;          /* owned */
    VALUE_STRUCT* pValues; /* owned; null when the leaf has no value */
    int iNumValues;
    int enumReservedWord; /* RESERVED_WORD_* */
} LEAF_STRUCT;

typedef struct {
    NODE_STRUCT* pNodes; /* owned; every node in document order, element 0 the outermost list */
    int iNumNodes;       /* number of "(" outside double quotes; trailing slots stay zero */
} TREE_STRUCT;

/* Parses the whole text; the text is not changed. 0 hands a new tree to *out, which the caller
   releases with FreeParsedTree; any other result (TREE_*) leaves *out unwritten. */
int GetParsedTree(char* text, TREE_STRUCT** out);

/* Releases the tree and everything it owns and nulls *tree; null is ignored. */
void FreeParsedTree(TREE_STRUCT** tree);

/* Cuts a writable work copy into nodes; the quotes around quoted values are blanked in it.
   *count is the length of *nodes in, the number of nodes made out. 0, or 4, 6, 7 or 8. */
int ScanForNodes(char* text, NODE_STRUCT** nodes, int* count);

/* 1 with *count = number of "(" when "(" and ")" outside double quotes balance, else 0 with
   *count = 0. A null count is not written. */
int ISValidBuffer(const char* text, int* count);

/* VALUE_TYPE_* of a value text, numbers read in the C locale. */
int GetValueType(char* text);

#ifdef __cplusplus
}
#endif

#endif
