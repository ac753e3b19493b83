/* yfio_: files, text I/O, temporary files and locating files.
 *
 * Text files are UTF-8 without a byte-order mark.  A file opened for reading
 * ("r", "rt", "rb", "r+b") is decoded whole into UTF-16 when it is opened, so
 * that positions (yfio_Seek, yfio_Tell) and counts (yfio_ReadSeq) are in
 * characters; an invalid UTF-8 byte reads as the Latin-1 character of that
 * byte.  There is no newline translation.  File names are UTF-8 for the
 * operating system.
 *
 * Text inputs (every file opened here for reading, and the file-name lists,
 * block files and the preference file the library reads) hold at most
 * YFIO_MAX_TEXT_BYTES bytes, 64 MiB: a larger file is refused with a report
 * instead of being read, so that no input can make the library allocate
 * more than a few times that (a decoded text takes two bytes a character).
 * The largest text inputs in use, lists of many thousands of names, stay
 * far below it.  Only regular files are read: a FIFO, a device or a folder
 * is refused with a report at once, without waiting for a writer. */
#ifndef YFIO_H
#define YFIO_H

#include "ystr.h"

YPLAT_BEGIN_C

enum { YFIO_MAX_TEXT_BYTES = 64 * 1024 * 1024 };

typedef struct Yfio_File Yfio_File;

enum { YFIO_SEEK_SET = 0, YFIO_SEEK_CUR = 1, YFIO_SEEK_END = 2 };

/* Modes "r", "rt", "rb" (read), "w", "wb" (create or truncate), "a" (append),
 * "r+b" (read and write an existing file). */
YPLAT_API Yfio_File* yfio_Open(const Ytxt_Text* name, const Ytxt_Text* mode,
                               Yerr_ErrorReport** err);
/* Opens an existing regular file for writing, emptied: never creates one
 * and never follows a symbolic link as the last part of the name, so that a
 * file made by yfio_TempName or yfio_TempNameInTmpdir is written as it was
 * made (a name someone replaced with a link or removed is refused).  The
 * file, or null with a report. */
YPLAT_API Yfio_File* yfio_OpenExistingForWrite(const Ytxt_Text* name, Yerr_ErrorReport** err);
/* Flushes and closes; 0, or -1 with a report (the file is released anyway). */
YPLAT_API int32_t yfio_Close(Yfio_File* file, Yerr_ErrorReport** err);
/* The next character, or -1: without a report at the end of the input, with
 * one on a read error. */
YPLAT_API int32_t yfio_Fgetc(Yfio_File* file, Yerr_ErrorReport** err);
/* Moves the position (in characters); 0 or -1 with a report. */
YPLAT_API int32_t yfio_Seek(Yfio_File* file, int64_t offset, int32_t origin,
                            Yerr_ErrorReport** err);
YPLAT_API int64_t yfio_Tell(Yfio_File* file);
/* Reads up to count characters into buffer (not terminated); the number read,
 * or -1 with a report. */
YPLAT_API int32_t yfio_ReadSeq(Yfio_File* file, Ytxt_Text* buffer, int32_t count,
                               Yerr_ErrorReport** err);
/* C fscanf over the characters with a narrow format: white space, literal
 * characters and the conversions %d %i %ld (32-bit), %lld, %u, %f %lf %g %e,
 * %s (narrow UTF-8 into char*, with an optional width), %c and %*
 * suppression.  The number of fields stored, or -1 (EOF) when the input ends
 * before the first conversion. */
YPLAT_API int32_t yfio_Fscanf(Yfio_File* file, const char* format, ...);
/* Formatted text, encoded as UTF-8; the number of characters, or -1. */
YPLAT_API int32_t yfio_Fprintf(Yfio_File* file, const Ytxt_Text* format, ...);
/* Formatted text to standard output (or to the capture hook). */
YPLAT_API int32_t yfio_Printf(const Ytxt_Text* format, ...);
typedef void (*Yfio_PrintfHook)(void* context, const Ytxt_Text* text);
/* Installs a hook that receives what yfio_Printf writes instead of standard
 * output (null restores it); for tests and hosts. */
YPLAT_API void yfio_SetPrintfHook(Yfio_PrintfHook hook, void* context);
/* Writes length characters of text (no terminator, no byte-order mark). */
YPLAT_API int32_t yfio_FileWriteSequential(Yfio_File* file, const Ytxt_Text* text, int32_t length,
                                           int32_t reserved, Yerr_ErrorReport** err);

/* Names */
YPLAT_API int32_t yfio_FileExists(const Ytxt_Text* name);
YPLAT_API int32_t yfio_FileUnlink(const Ytxt_Text* name, Yerr_ErrorReport** err);
/* A new unique file, created empty and exclusively (mode 0600) in the
 * temporary folder ($TMPDIR, else /tmp); its name is returned.  The name is
 * the prefix, then a random part, with no extension. */
YPLAT_API Ytxt_Text* yfio_TempNameInTmpdir(const Ytxt_Text* prefix, Yerr_ErrorReport** err);
/* The same in folder (null or "" means the temporary folder). */
YPLAT_API Ytxt_Text* yfio_TempName(const Ytxt_Text* folder, const Ytxt_Text* prefix,
                                   Yerr_ErrorReport** err);
/* The temporary folder, without a trailing separator. */
YPLAT_API Ytxt_Text* yfio_TempFolder(void);

/* Correcting file names */
typedef int32_t (*Yfio_VerifyFunc)(const Ytxt_Text* name);
/* A new name where the file was found, or null. */
typedef Ytxt_Text* (*Yfio_LocateFunc)(const Ytxt_Text* name);
/* Keeps *name when verify accepts it; otherwise asks locate and replaces
 * *name (freeing the old one) with what it found.  0, or -1 with a report
 * when the file is not found. */
YPLAT_API int32_t yfio_FileNameCorrect(Ytxt_Text** name, Yfio_VerifyFunc verify,
                                       Yfio_LocateFunc locate, int32_t reserved,
                                       Yerr_ErrorReport** err);
/* The default folders searched by yfio_FileNameLocateDefault, the most
 * recently registered first. */
YPLAT_API void yfio_FileNameVerifyAddDefaultPath(const Ytxt_Text* folder);
YPLAT_API void yfio_FileNameVerifyRemoveDefaultPath(const Ytxt_Text* folder);
/* 1 when the file exists and is readable. */
YPLAT_API int32_t yfio_FileNameVerifyReadable(const Ytxt_Text* name);
/* The base name of name looked up in the default folders, or null. */
YPLAT_API Ytxt_Text* yfio_FileNameLocateDefault(const Ytxt_Text* name);

/* The files of the folders (a list of folders) whose names match the
 * pattern (* and ?), sorted by name within each folder, folders in order. */
YPLAT_API Ystr_StringList* yfio_SearchListGenerateAndIdentifyFiles(const Ystr_StringList* folders,
                                                                   const Ytxt_Text* pattern);
/* Splits a folder list on ":" (and ";") into a string list. */
YPLAT_API Ystr_StringList* yfio_SearchListFromPath(const Ytxt_Text* pathList);

YPLAT_END_C

#endif
