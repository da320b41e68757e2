// CRS definitions as models carry them: the text a source named (EPSG:3067, WKT, a PROJ
// string), kept as given and read through GDAL's SetFromUserInput when it is used.
#ifndef PIECEWISE_KIT_CRS_H
#define PIECEWISE_KIT_CRS_H

#include <string>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

// Whether a definition may name a file to read. Only the command line may: text from inside a
// file (a .points header, a triangulation, a model file) must not make the tool open files or
// fetch anything.
enum class CrsOrigin { CommandLine, FileContents };

// Throws Error "CONTEXT DEFINITION: not a CRS GDAL knows" (the definition shortened to one
// line) unless GDAL reads it.
PIECEWISE_KIT_API void CheckCrs(const std::string& definition, const std::string& context, CrsOrigin origin);

// What a model keeps of a definition from the command line: the definition itself, or its WKT
// when GDAL needs a file or address to read it (a model read later never opens one). Throws as
// CheckCrs.
PIECEWISE_KIT_API std::string StorableCrs(const std::string& definition, const std::string& context);

// As WKT, for writing into rasters. Throws as CheckCrs.
PIECEWISE_KIT_API std::string CrsWkt(const std::string& definition, const std::string& context, CrsOrigin origin);

// One line for people: "NAME (AUTHORITY:CODE)" when GDAL knows them, else the definition
// shortened to one line.
PIECEWISE_KIT_API std::string CrsTitle(const std::string& definition);

// The name of the 2008 GeoJSON "crs" member: urn:ogc:def:crs:AUTHORITY::CODE when the CRS has
// one, else its WKT.
PIECEWISE_KIT_API std::string CrsUrn(const std::string& definition);

// Whether both name the same CRS (both empty counts as the same: neither side has one).
PIECEWISE_KIT_API bool SameCrs(const std::string& a, const std::string& b);

} // namespace piecewise::kit

#endif
