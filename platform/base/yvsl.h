/* yvsl_: user-interface services of the toolkit: the verify and locate
 * functions handed to yfio_FileNameCorrect for names read from job files,
 * the event flush of long loops, and the batch recorder. */
#ifndef YVSL_H
#define YVSL_H

#include <stdint.h>
#include "yerr.h"
#include "ytxt.h"

YPLAT_BEGIN_C

/* 1 when the name is an existing, readable regular file.  The name is taken
 * as it stands: names read from files are never variable-expanded. */
YPLAT_API int32_t yvsl_FilenameVerify(const Ytxt_Text* name);
/* A new name where the base name was found in the registered default
 * folders (the most recently registered first), or null. */
YPLAT_API Ytxt_Text* yvsl_FilenameLocate(const Ytxt_Text* name);

/* Lets the user interface handle the events waiting for it, so that a long
 * loop keeps its meter drawn.  The library has no event loop of its own, so
 * this does nothing. */
YPLAT_API void yvsl_EventFlush(void);

/* The batch recorder: a batch is opened, gets commands (argument vectors)
 * and is closed; the recorded commands stay in memory, in order, until
 * yvsl_SMBatchClear.  Each operation gives 0, or -1 with a report. */
/* Opens a batch (the mode is kept and not used); refused while one is open. */
YPLAT_API int32_t yvsl_SMStartBatch(int32_t mode, Yerr_ErrorReport** err);
/* Records a copy of the command's argc words (argc > 0, none null) into the
 * open batch. */
YPLAT_API int32_t yvsl_SMRecordBatchCommand(int32_t argc, const Ytxt_Text* const* argv,
                                            Yerr_ErrorReport** err);
/* Closes the open batch. */
YPLAT_API int32_t yvsl_SMStopBatch(Yerr_ErrorReport** err);
/* What was recorded: the number of commands, of words of a command, and a
 * word (borrowed, valid until the next clear), or 0 / null out of range.
 * yvsl_SMBatchIsOpen tells whether a batch is open. */
YPLAT_API int32_t yvsl_SMBatchCommandCount(void);
YPLAT_API int32_t yvsl_SMBatchWordCount(int32_t command);
YPLAT_API const Ytxt_Text* yvsl_SMBatchWord(int32_t command, int32_t word);
YPLAT_API int32_t yvsl_SMBatchIsOpen(void);
/* Forgets the commands and closes an open batch. */
YPLAT_API void yvsl_SMBatchClear(void);
/* Failure injection for tests: the next yvsl_SMStartBatch (call 1),
 * yvsl_SMRecordBatchCommand (2) or yvsl_SMStopBatch (3) fails with a report
 * and changes nothing; 0 clears it. */
YPLAT_API void yvsl_SMTestFail(int32_t call);
/* Runs recorded command `command` through ysmg_ProcessStart (mode 1): its
 * first word whole, as the program; the later words joined by blanks and cut
 * again into arguments by the token rules of the batch files (white space
 * separates; a token opened by a double quote runs to the next one, both
 * dropped), so that a quoted title is one argument.  The process id, or -1
 * with a report (no such command, an unclosed quote, a failed start). */
YPLAT_API int64_t yvsl_SMBatchReplay(int32_t command, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
