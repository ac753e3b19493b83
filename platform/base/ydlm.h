/* ydlm_: dynamic lists of fixed-size entries (the library stores pointers).
 * Entries are copied in by value from the address given. */
#ifndef YDLM_H
#define YDLM_H

#include "yerr.h"

YPLAT_BEGIN_C

typedef struct Ydlm_List {
  int32_t elementSize;
  int32_t growth;
  int32_t count;
  int32_t capacity;
  void* data;
} Ydlm_List;

/* A predicate (key, entry) -> 1 for a match, and a comparator (a, b) -> -1, 0
 * or 1.  For lists of pointer-sized entries they receive the stored pointer
 * values; for other sizes, the addresses of the entries. */
typedef int32_t (*Ydlm_Predicate)(const void* key, const void* entry);
typedef int32_t (*Ydlm_Comparator)(const void* a, const void* b);

/* A new empty list, or null. */
YPLAT_API Ydlm_List* ydlm_InitList(int32_t elementSize, int32_t growth);
/* Appends a copy of the entry at entryAddress; 0, or -1 with a report. */
YPLAT_API int32_t ydlm_Add(Ydlm_List* list, const void* entryAddress, Yerr_ErrorReport** err);
/* Inserts at index (0..count); 0 or -1 with a report. */
YPLAT_API int32_t ydlm_Insert(Ydlm_List* list, int32_t index, const void* entryAddress,
                              Yerr_ErrorReport** err);
/* Removes the entry (what it points to is not freed); 0 or -1 with a report. */
YPLAT_API int32_t ydlm_Delete(Ydlm_List* list, int32_t index, Yerr_ErrorReport** err);
/* The address of the entry, or null with a report when out of range. */
YPLAT_API void* ydlm_GetAddr(const Ydlm_List* list, int32_t index, Yerr_ErrorReport** err);
/* Copies the entry to destination; 0 or -1 with a report. */
YPLAT_API int32_t ydlm_Get(const Ydlm_List* list, int32_t index, void* destination,
                           Yerr_ErrorReport** err);
/* The count; a null list counts 0. */
YPLAT_API int32_t ydlm_CountList(const Ydlm_List* list);
/* The index of the first entry for which predicate (key, entry) is 1, or -1. */
YPLAT_API int32_t ydlm_FindOnList(const Ydlm_List* list, const void* key, Ydlm_Predicate predicate);
/* A stable sort; 0 or -1. */
YPLAT_API int32_t ydlm_SortList(Ydlm_List* list, Ydlm_Comparator comparator);
/* Frees the list, not what its entries point to; null is accepted. */
YPLAT_API void ydlm_FreeList(Ydlm_List* list);

YPLAT_END_C

#endif
