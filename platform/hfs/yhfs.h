/* yhfs_: hierarchical files.
 *
 * A hierarchical file is a tree of named nodes.  A node may hold one object
 * (a record typed by a ymif_ design) and attached objects (map information,
 * projection parameters and one transform; see yprj_MapInfoWrite,
 * yprj_ProParametersWrite and yxfr_XFormWrite), and any number of children
 * with unique names.  AOIs are stored as subtrees (yaoi.h).
 *
 * Paths are node names joined by ":" with a leading ":"; ":" alone (or an
 * empty or null path) is the root.  Empty components are ignored, so that
 * a parent ":" joined with ":" and a name still names a child of the root.
 * A node name is not empty and holds no ":".
 *
 * The whole tree is read when the file is opened and written when it is
 * closed: into a new file in the same folder that is synced and then
 * renamed over the old one, so that a failure never leaves a half-written
 * file.  A file opened "rb" is never written.  The format is described in
 * docs/hierarchical-file-format.md.
 *
 * Every stored object carries its own layout (field names, codes, counts
 * and enumeration words).  Reading matches the fields of the caller's
 * design by name: a field the file lacks is left zero, a field the design
 * lacks is skipped, and a field of the same name but another type makes the
 * read fail (so that a caller can try an older design next). */
#ifndef YHFS_H
#define YHFS_H

#include "yint.h"
#include "ymif.h"
#include "yprj.h"

YPLAT_BEGIN_C

typedef struct Yhfs_File Yhfs_File;
/* A node of an open file (borrowed; valid until the node is deleted or
 * replaced, or the file is closed). */
typedef struct Yhfs_Entry Yhfs_Entry;

enum {
  YHFS_WRITE_OVERWRITE = 0, /* yhfs_ObjectWrite at a full path, in place */
  YHFS_WRITE_CREATE = 4,    /* yhfs_ObjectWrite under a parent */
  YHFS_SEEK_PATH = 8,       /* yhfs_EntrySeek by full path */
  YHFS_BY_NAME = 12,        /* yhfs_ObjectRead, yhfs_ObjectDelete by node name */
  YHFS_BY_TYPE = 14         /* yhfs_ObjectRead by type name */
};

/* Opens an existing file: "rb" to read it, "r+b" to read and update it.
 * "r+b" fails when the file or its folder is not writable, and when the
 * file has no write permission at all (also for a privileged process).
 * A file that is not a valid hierarchical file gives a report. */
YPLAT_API Yhfs_File* yhfs_FileOpen(const Ytxt_Text* name, const Ytxt_Text* mode,
                                   const Yint_InitData* init, Yerr_ErrorReport** err);
/* A new empty file (only the root), written at close; an existing file of
 * that name is replaced then.  The folder must exist and be writable. */
YPLAT_API Yhfs_File* yhfs_FileCreate(const Ytxt_Text* name, const Yint_InitData* init,
                                     Yerr_ErrorReport** err, int32_t reserved);
/* Writes a file that was created or changed, and releases it in every case;
 * 0, or -1 with a report (the old file is then left as it was).  Null is
 * accepted. */
YPLAT_API int32_t yhfs_FileClose(Yhfs_File* file, Yerr_ErrorReport** err);
/* Releases the file and discards every change made since it was opened or
 * created: an existing file stays byte for byte, and a file created by
 * yhfs_FileCreate leaves nothing on disk.  Null is accepted. */
YPLAT_API void yhfs_FileAbandon(Yhfs_File* file);

/* Test hook: the n-th change from now on (1 = the next one) fails with a
 * report, as a full disk would make it: a node written or removed, an
 * attached object written, or the save of a changed file at its close.
 * 0 switches the injection off.  Only one change fails. */
YPLAT_API void yhfs_TestFailChangeAfter(int32_t n);
/* The dictionary of the designs defined for this open file. */
YPLAT_API Ymif_Dictionary* yhfs_FileDesignDictionary(Yhfs_File* file);

/* The node at a full path (mode 8), or null with a report when there is
 * none. */
YPLAT_API Yhfs_Entry* yhfs_EntrySeek(Yhfs_File* file, int32_t mode, const Ytxt_Text* path,
                                     Yerr_ErrorReport** err);

/* Reads an object into record (a zeroed record of the design's layout).
 * Mode 12: the child `name` of parent.  Mode 14: the first child of parent
 * whose type name is `name`.  0, or -1 with a report (a missing node, a node
 * without object, a field of another type); on failure the record is left
 * as it was. */
YPLAT_API int32_t yhfs_ObjectRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  int32_t mode, void* record, const Ymif_Design* design,
                                  Yerr_ErrorReport** err);
/* Writes an object from record; the record stays the caller's.
 * Mode 4: creates the child `name` of parent with the type name typeName
 * (null: the design's name), replacing a child of that name with all it
 * held.  Mode 0: `parent` is the full path of an existing node whose object
 * is replaced in place; its children, attached objects and type name stay
 * (name and typeName are ignored).  0, or -1 with a report. */
YPLAT_API int32_t yhfs_ObjectWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   const Ytxt_Text* typeName, int32_t mode, const void* record,
                                   const Ymif_Design* design, Yerr_ErrorReport** err);
/* Removes the child `name` of parent with its subtree (mode 12); 0, or -1
 * with a report when there is no such node. */
YPLAT_API int32_t yhfs_ObjectDelete(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                    int32_t mode, Yerr_ErrorReport** err);

/* The type name of a node's object (borrowed), or null when it holds none. */
YPLAT_API const Ytxt_Text* yhfs_EntryTypeName(const Yhfs_Entry* entry);
/* The number of children of a node and the name of the child at index
 * (borrowed; in the order they were created), for walking a tree. */
YPLAT_API int32_t yhfs_EntryChildCount(const Yhfs_Entry* entry);
YPLAT_API const Ytxt_Text* yhfs_EntryChildName(const Yhfs_Entry* entry, int32_t index);

/* ---- The objects of a node, for a program that does not know them ----
 * (an inspector).  A node's objects are numbered from 0: its own object
 * first, when it holds one (kind 0), then its attached objects in kind order
 * (1 map information, 2 projection parameters, 3 transform; other kinds,
 * written by a newer version, are kept unread). */

/* The number of objects of a node (0 for null). */
YPLAT_API int32_t yhfs_EntryObjectCount(const Yhfs_Entry* entry);
/* The kind of the object at index, or -1 when there is none. */
YPLAT_API int32_t yhfs_EntryObjectKind(const Yhfs_Entry* entry, int32_t index);
/* Its type name (borrowed), or null. */
YPLAT_API const Ytxt_Text* yhfs_EntryObjectTypeName(const Yhfs_Entry* entry, int32_t index);
/* The bytes of its stored value, or -1. */
YPLAT_API int64_t yhfs_EntryObjectSize(const Yhfs_Entry* entry, int32_t index);
/* A new free-standing design (ymif_DesignDestroy) of the layout the object
 * was stored with, named for its type; null with a report. */
YPLAT_API const Ymif_Design* yhfs_EntryObjectDesign(const Yhfs_Entry* entry, int32_t index,
                                                    Yerr_ErrorReport** err);
/* Reads the object into record (a zeroed record of the design's layout),
 * matching fields by name as yhfs_ObjectRead does; 0, or -1 with a report. */
YPLAT_API int32_t yhfs_EntryObjectRead(const Yhfs_Entry* entry, int32_t index, void* record,
                                       const Ymif_Design* design, Yerr_ErrorReport** err);

/* ---- Map information and projection parameters attached to nodes ----
 * (the yprj_ records stored in hierarchical files).  A node keeps one of
 * each, also when its object is overwritten.  Writing null removes it. */

/* A new copy of the map information attached to the node at path, or null:
 * without a report when the node has none, with one when there is no such
 * node or the stored record is damaged. */
YPLAT_API Yprj_MapInfo* yprj_MapInfoRead(Yhfs_File* file, const Ytxt_Text* path, int32_t reserved1,
                                         int32_t reserved2, Yerr_ErrorReport** err);
/* Attaches a copy of value to the node at path; 0, or -1 with a report. */
YPLAT_API int32_t yprj_MapInfoWrite(Yhfs_File* file, const Ytxt_Text* path,
                                    const Yprj_MapInfo* value, Yerr_ErrorReport** err);
YPLAT_API Yprj_ProParameters* yprj_ProParametersRead(Yhfs_File* file, const Ytxt_Text* path,
                                                     int32_t reserved1, int32_t reserved2,
                                                     Yerr_ErrorReport** err);
YPLAT_API int32_t yprj_ProParametersWrite(Yhfs_File* file, const Ytxt_Text* path,
                                          const Yprj_ProParameters* value, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
