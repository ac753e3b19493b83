// The tests take their owners from the platform's owner header.
#ifndef SCTEST_OWNERS_HPP
#define SCTEST_OWNERS_HPP

#include "sc_owners.hpp"

namespace sctest {
using sc::own::Aoi;
using sc::own::Bbox;
using sc::own::Block;
using sc::own::BlockData;
using sc::own::Calibration;
using sc::own::Data;
using sc::own::File;
using sc::own::HeapList;
using sc::own::Layer;
using sc::own::MapInfo;
using sc::own::Names;
using sc::own::Owner;
using sc::own::Poly;
using sc::own::Projection;
using sc::own::ProParams;
using sc::own::Rect;
using sc::own::Releaser;
using sc::own::Report;
using sc::own::Stack;
using sc::own::XForm;
}  // namespace sctest

#endif
