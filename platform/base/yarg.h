/* yarg_: argument tables.  A table maps the option words of an argument
 * vector to handlers.
 *
 * A row's syntax is its option word followed by its values: "-o[utputname]
 * %s" stands for the word "-o" or "-outputname" (the letters in brackets
 * present or absent, nothing in between) with one value; %s, %lf and %d are
 * one value each, [ ] marks values that may be left out and { } a group
 * that may repeat.  A word without brackets has one form.
 *
 * Matching rules:
 * - a word matches a row when it equals one of the row's two forms, ignoring
 *   case; a row whose full word it equals beats a row whose short form it
 *   equals;
 * - a word that ytxt_Text_strtod reads in full (at least one character, up to
 *   the terminator), such as "-9999", is never an option word;
 * - a row without [ ] and { } takes exactly its number of values, whatever
 *   they are; a row with them takes every word up to the next option word;
 * - a word that matches no row is skipped with a printed class-1 warning. */
#ifndef YARG_H
#define YARG_H

#include "yerr.h"

YPLAT_BEGIN_C

/* Gets the option word as it stood in the vector, then its values; argc
 * counts the option word. */
typedef void (*Yarg_Handler)(int32_t argc, Ytxt_Text* const* argv);

/* One row; a table ends with a row whose handler and syntax are null. */
typedef struct Yarg_TableEntry {
  Yarg_Handler handler;
  const Ytxt_Text* syntax;
  const char* help; /* "" */
  int32_t flags;    /* 0 */
} Yarg_TableEntry;

/* Runs the table over argv[1..argc-1] (argv[0] names the program): each
 * option word's handler is called, in vector order, with the word and its
 * values.  0, or -1 with a report when the table is malformed, a word is
 * null, or a row of fixed values meets the end of the vector before all of
 * them (the handlers called before stay called). */
YPLAT_API int32_t yarg_DoArgs(const Yarg_TableEntry* table, int32_t argc, Ytxt_Text* const* argv,
                              Yerr_ErrorReport** err);
/* The index of the row that word matches as an option word, or -1. */
YPLAT_API int32_t yarg_MatchOption(const Yarg_TableEntry* table, const Ytxt_Text* word);

YPLAT_END_C

#endif
