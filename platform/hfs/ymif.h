/* ymif_: run-time designs of the objects stored in hierarchical files.
 *
 * A design is a named, ordered list of typed fields.  It describes two
 * things at once: what an object of a hierarchical file holds (yhfs.h), and
 * how the caller's record in memory is laid out, so that yhfs_ObjectRead and
 * yhfs_ObjectWrite can move the record's members in and out.
 *
 * Field type codes and the record member each one fills:
 *
 *   code  field                                member in the record      size align
 *   3     enumeration (any i32; words are      int32_t                      4    4
 *         metadata, 0 is the first word)
 *   12    32-bit signed integer                int32_t                      4    4
 *   14    64-bit float                         double                       8    8
 *   270   fixed array of `count` f64           double[count] (inline)   8*count  8
 *   520   string                               { int32_t count;            16    8
 *                                                Ytxt_Text* text; }
 *         count = characters with the terminator; 0 means missing (text
 *         ignored on writing, null on reading), 1 is "".
 *   526   counted f64 array                    { int32_t count; double* }  16    8
 *   515   counted enumeration array            { int32_t count; int32_t* } 16    8
 *   529   counted array of coordinate-block    { int32_t count;            16    8
 *         parts (base-data tables, 2 x n)        Ygda_BaseData** parts; }
 *         (the same layout as Yfga_CoordBlock)
 *   1041  one base-data table, may be absent   Ygda_BaseData*               8    8
 *
 * The record is the C struct of these members in field order with natural
 * alignment (each member at the next multiple of its alignment, the size
 * rounded up to the largest alignment), which is what a C compiler makes of
 *
 *   typedef struct { int32_t count; Ytxt_Text* text; } Ymif_String;
 *   struct Record { int32_t a; double b; double c[3]; Ymif_String d; ... };
 *
 * The offset and size of every member are in the design's fields.
 *
 * Reading (yhfs_ObjectRead) allocates every string, array and table it
 * fills from the ymsc_ heap; the caller takes them over (ymif_RecordClear
 * frees them).  Writing (yhfs_ObjectWrite) only reads the record: a string
 * is stored up to its count minus one characters or up to its terminator,
 * whichever comes first; an array with a count of 0 may have a null pointer.
 */
#ifndef YMIF_H
#define YMIF_H

#include "ygda.h"

YPLAT_BEGIN_C

enum {
  YMIF_ENUM = 3,
  YMIF_LONG = 12,
  YMIF_DOUBLE = 14,
  YMIF_DOUBLE_FIXED = 270,
  YMIF_ENUM_ARRAY = 515,
  YMIF_STRING = 520,
  YMIF_DOUBLE_ARRAY = 526,
  YMIF_BLOCK_PARTS = 529,
  YMIF_TABLE = 1041
};

/* The record members of the counted codes. */
typedef struct Ymif_String {
  int32_t count; /* characters with the terminator; 0 = missing */
  Ytxt_Text* text;
} Ymif_String;

typedef struct Ymif_DoubleArray {
  int32_t count;
  double* values;
} Ymif_DoubleArray;

typedef struct Ymif_EnumArray {
  int32_t count;
  int32_t* values;
} Ymif_EnumArray;

typedef struct Ymif_BlockParts {
  int32_t count;
  Ygda_BaseData** parts;
} Ymif_BlockParts;

/* A field of a design.  Read it; never change it. */
typedef struct Ymif_Field {
  const Ytxt_Text* name;
  int32_t code;      /* one of the codes above */
  int32_t count;     /* elements of a 270 array, else 0 */
  int32_t wordCount; /* value words of a 3 or 515 field */
  const Ytxt_Text* const* words;
  int32_t offset; /* byte offset of the member in the record */
  int32_t size;   /* bytes of the member */
} Ymif_Field;

/* A design.  Read it; never change it. */
typedef struct Ymif_Design {
  const Ytxt_Text* name;
  int32_t fieldCount;
  const Ymif_Field* fields;
  int32_t recordSize;      /* bytes of the record */
  int32_t recordAlignment; /* 4 or 8 */
} Ymif_Design;

/* The designs a program has defined for one open hierarchical file
 * (yhfs_FileDesignDictionary).  It starts empty at every open: the layouts
 * stored in the file are the file's own and are never handed out as
 * designs, so that a program always writes with the design it defined. */
typedef struct Ymif_Dictionary Ymif_Dictionary;

/* The design of that name in the dictionary, or null with a report. */
YPLAT_API const Ymif_Design* ymif_FindDesignByName(const Ymif_Dictionary* dictionary,
                                                   const Ytxt_Text* name, Yerr_ErrorReport** err);

/* A new design from its items, ended by a 0 code:
 *   code, name                      for 12, 14, 520, 526, 529, 1041
 *   3 or 515, name, words..., null  the value words end with a null pointer
 *                                   (nullptr or (const Ytxt_Text*)0, never a
 *                                   plain int 0); the list may be empty
 *   270, count, name                count (an int) of at least 1
 * Names are Ytxt_Text strings; field names must be unique and not empty.
 * With a dictionary the design belongs to it (and lives until the file is
 * closed); defining a name again gives the existing design when the layout
 * is the same and a report when it differs.  With a null dictionary the
 * design is free-standing and released with ymif_DesignDestroy. */
YPLAT_API const Ymif_Design* ymif_DesignCreate(Ymif_Dictionary* dictionary, const Ytxt_Text* name,
                                               Yerr_ErrorReport** err, ...);
/* Releases a free-standing design; null and dictionary designs are ignored. */
YPLAT_API void ymif_DesignDestroy(const Ymif_Design* design);

/* The field of that name, or null. */
YPLAT_API const Ymif_Field* ymif_DesignFindField(const Ymif_Design* design, const Ytxt_Text* name);

/* Frees what a record read with the design holds (strings, arrays, tables)
 * and zeroes those members; the record itself stays the caller's. */
YPLAT_API void ymif_RecordClear(const Ymif_Design* design, void* record);

YPLAT_END_C

#endif
