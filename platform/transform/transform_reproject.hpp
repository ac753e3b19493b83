// The reprojection kind of transform: points carried from one CRS into
// another by PROJ, point by point, with unit scales on both sides.
#ifndef SC_TRANSFORM_REPROJECT_HPP
#define SC_TRANSFORM_REPROJECT_HPP

#include <memory>
#include <string>

#include "yxfr.hpp"

namespace sc::reproj {

// The kind tag under which reprojections are saved.
inline constexpr std::string_view kKind = "reprojection";

// A node from the CRS definition `from` into `to` (any text PROJ reads); the
// input is multiplied by scaleIn before, the output by scaleOut after the
// operation.  Null with a report when the CRSs cannot be read or joined.
std::unique_ptr<sc::yxfr::Node> makeNode(const std::u16string& from, const std::u16string& to,
                                         double scaleIn, double scaleOut, Yerr_ErrorReport** err);

}  // namespace sc::reproj

#endif
