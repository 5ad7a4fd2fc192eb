/* Memory, string, whitespace and C-locale number helpers of the parameter reader. */
#ifndef AMIPARAMS_CMN_H
#define AMIPARAMS_CMN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stores a new zero-filled block of size bytes in *ppMem and returns 1; on exhaustion stores
   null, raises error 1906 and returns 0. ppMem must not be null, size must not be 0. */
int CMN_malloc(void** ppMem, uint64_t size);

/* Resizes *ppMem (null allocates) and returns 1; bytes beyond the old size are not cleared.
   On exhaustion stores null, raises error 1907 and returns 0; the old block is then left
   allocated, so callers pass a copy of their pointer and keep the original. */
int CMN_realloc(void** ppMem, uint64_t size);

/* Releases *ppMem and sets it to null; *ppMem must not already be null. */
void CMN_freeSetNull(void** ppMem);

/* Advances *ppCursor past every whitespace byte (C locale: space, \t, \n, \v, \f, \r). */
void CMN_EatWhitespace(char** ppCursor);

/* Non-zero when the low byte of c is one of the six C-locale whitespace bytes. */
int CMN_IsWhitespace(int c);

/* A heap copy of text, or null for a null text or on exhaustion (then also bug 1908). */
char* CMN_StrMake(const char* text);

/* A zero-filled block of n + 1 bytes holding at most the first n bytes of text; null on
   exhaustion, without a message. */
char* CMN_StrMakeN(const char* text, int n);

/* strtol and strtod as they behave in the C locale, whatever locale the process has set:
   base 10 for the integer, decimal, hexadecimal, inf and nan forms for the real. */
long CMN_StrToLongC(const char* text, char** ppEnd);
double CMN_StrToDoubleC(const char* text, char** ppEnd);

#ifdef __cplusplus
}
#endif

#endif
