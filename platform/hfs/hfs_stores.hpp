// The stored forms of the platform's own records (map information,
// projection parameters, transforms) as fields of stored objects, shared by
// the hierarchical file, AOI objects and the named objects of image files.
// Every field name gets the given prefix, so that several records can share
// one object.
#ifndef HFS_STORES_HPP
#define HFS_STORES_HPP

#include "hfs_internal.hpp"
#include "yprj.h"
#include "yxfr.h"

namespace sc::hfs {

void putMapInfo(ObjectBuilder& b, const std::u16string& prefix, const Yprj_MapInfo* mi);
// A new map information; null with the reason when a field is of another
// type.  Missing fields stay zero or null.
Yprj_MapInfo* getMapInfo(const ObjectView& v, const std::u16string& prefix, std::u16string& why);

void putProParameters(ObjectBuilder& b, const std::u16string& prefix, const Yprj_ProParameters* pp);
Yprj_ProParameters* getProParameters(const ObjectView& v, const std::u16string& prefix,
                                     std::u16string& why);

// A transform as the fields of its encoded form (see the format page);
// false with the reason when it nests too deeply.
bool putTransform(ObjectBuilder& b, const std::u16string& prefix, const Yxfr_XForm* t,
                  std::u16string& why);
// True when the object holds a transform under the prefix.
bool hasTransform(const ObjectView& v, const std::u16string& prefix);
Yxfr_XForm* getTransform(const ObjectView& v, const std::u16string& prefix, Yerr_ErrorReport** err);

// A free-standing design of a stored layout (for records read back from
// image files); null with the reason.
const Ymif_Design* designFromLayout(const std::u16string& name, const Layout& layout,
                                    std::u16string& why);

}  // namespace sc::hfs

#endif
