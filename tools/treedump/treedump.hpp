// A small dump of a hierarchical file's node tree, for programs and tests
// that show what a project file holds: one line a node (its name and the
// type of its object), then one line for its fields, and one for its
// attached objects.  Long arrays and texts are cut to their first values.
// It uses only the library's C interface: each object is read through a
// design made from the layout it was stored with.
#ifndef TREEDUMP_HPP
#define TREEDUMP_HPP

#include <string>

#include "yhfs.h"

namespace sc::tools {

struct TreeDumpOptions {
  int maxValues = 4;    // array elements shown before "..."
  size_t maxText = 60;  // characters of a text shown
  bool fields = true;   // the field values, else names and types only
  size_t width = 100;   // field lines are wrapped before this column
  std::string indent = "  ";
};

// The tree from the node at path (":" for the whole file) down.  A node that
// cannot be read is shown with the reason in its line; `ok` (when given) is
// then false.
std::string treeDump(Yhfs_File* file, const Ytxt_Text* path = u":",
                     const TreeDumpOptions& options = {}, bool* ok = nullptr);

}  // namespace sc::tools

#endif
