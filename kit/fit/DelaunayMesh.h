// The CGAL Delaunay triangulation the fitting code builds on: exact predicates, and on every
// vertex an index into the caller's points.
#ifndef PIECEWISE_KIT_DELAUNAYMESH_H
#define PIECEWISE_KIT_DELAUNAYMESH_H

#include <cstdint>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

namespace piecewise::kit::mesh {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;

} // namespace piecewise::kit::mesh

#endif
