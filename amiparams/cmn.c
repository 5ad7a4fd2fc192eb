/* Memory, string, whitespace and C-locale number helpers of the parameter reader. */
#define _GNU_SOURCE /* strtod_l, strtol_l and newlocale */

#include "cmn.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "errlog.h"

/* A broken precondition is a caller's bug: report its number and stop. */
#define CMN_CHECK(cond, number)                                  \
    do {                                                         \
        if (!(cond))                                             \
            s_AssertionFailed(number);                           \
    } while (0)

static void s_AssertionFailed(int iNumber)
{
    printf("%s:%d:assertion failed.\n", "cmn", iNumber);
    fflush(stdout);
    abort();
}

/* The messages carry the request reduced to its low 32 bits. */
static unsigned int s_Low32(uint64_t size)
{
    return (unsigned int)(size & 0xFFFFFFFFu);
}

int CMN_malloc(void** ppMem, uint64_t size)
{
    CMN_CHECK(ppMem != NULL, 391);
    CMN_CHECK(size != 0, 392);
    *ppMem = calloc(1, (size_t)size);
    if (*ppMem == NULL) {
        ERRLOG_ErrorNew(1906, s_Low32(size));
        return 0;
    }
    return 1;
}

int CMN_realloc(void** ppMem, uint64_t size)
{
    CMN_CHECK(ppMem != NULL, 421);
    CMN_CHECK(size != 0, 422);
    *ppMem = realloc(*ppMem, (size_t)size);
    if (*ppMem == NULL) {
        ERRLOG_ErrorNew(1907, s_Low32(size));
        return 0;
    }
    return 1;
}

void CMN_freeSetNull(void** ppMem)
{
    CMN_CHECK(ppMem != NULL && *ppMem != NULL, 465);
    free(*ppMem);
    *ppMem = NULL;
}

int CMN_IsWhitespace(int c)
{
    switch (c & 0xFF) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return 1;
    default:
        return 0;
    }
}

void CMN_EatWhitespace(char** ppCursor)
{
    CMN_CHECK(ppCursor != NULL, 607);
    while (CMN_IsWhitespace((unsigned char)**ppCursor))
        ++*ppCursor;
}

char* CMN_StrMake(const char* text)
{
    void* pCopy = NULL;
    size_t len;
    if (text == NULL)
        return NULL;
    len = strlen(text);
    if (!CMN_malloc(&pCopy, (uint64_t)len + 1)) {
        ERRLOG_BugNew(1908, "cmn", 1878);
        return NULL;
    }
    memcpy(pCopy, text, len + 1);
    return (char*)pCopy;
}

char* CMN_StrMakeN(const char* text, int n)
{
    char* pCopy;
    int i;
    if (n < 0)
        return NULL;
    pCopy = (char*)calloc(1, (size_t)n + 1);
    if (pCopy == NULL)
        return NULL;
    for (i = 0; i < n && text != NULL && text[i] != '\0'; ++i)
        pCopy[i] = text[i];
    return pCopy;
}

/* glibc hands out its built-in C locale object here without allocating, so asking for it on
   every conversion costs nothing and keeps the unit free of process-wide state. Should it ever
   fail, the text converts as nothing: no number. */
long CMN_StrToLongC(const char* text, char** ppEnd)
{
    long lValue = 0;
    locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    if (c == (locale_t)0) {
        if (ppEnd != NULL)
            *ppEnd = (char*)text;
        return 0;
    }
    lValue = strtol_l(text, ppEnd, 10, c);
    freelocale(c);
    return lValue;
}

double CMN_StrToDoubleC(const char* text, char** ppEnd)
{
    double dValue = 0.0;
    locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    if (c == (locale_t)0) {
        if (ppEnd != NULL)
            *ppEnd = (char*)text;
        return 0.0;
    }
    dValue = strtod_l(text, ppEnd, c);
    freelocale(c);
    return dValue;
}
