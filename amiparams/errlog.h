/* Coded message log: numbered printf-style texts printed behind a severity prefix. */
#ifndef AMIPARAMS_ERRLOG_H
#define AMIPARAMS_ERRLOG_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int iCode;
    const char* sFormat;
} ERRLOG_ROW;

/* Rows in strictly ascending order of code; the look-up relies on it. */
extern const ERRLOG_ROW errorLogTable[];
extern const int giErrorLogTableSize;

/* The log stream: null until the first message, then standard output. */
extern FILE* gpLogFile;

/* Raise one message with the arguments that the code's format expects. A code that is not in
   the table prints nothing. The stream is not flushed. */
void ERRLOG_BugNew(int code, ...);
void ERRLOG_ErrorNew(int code, ...);

/* Index of the row with that code, or -1. */
int BSearchErrorLogTable(int code);

#ifdef __cplusplus
}
#endif

#endif
