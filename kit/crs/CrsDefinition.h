// CRS definitions as models carry them: the text a source named (EPSG:3067, WKT, a PROJ
// string), kept as given and read through GDAL's SetFromUserInput when it is used.
#ifndef PIECEWISE_KIT_CRSDEFINITION_H
#define PIECEWISE_KIT_CRSDEFINITION_H

#include <string>

namespace piecewise::kit {

// Whether a definition may name a file to read. Only the command line may: text from inside a
// file (a .points header, a triangulation, a model file) must not make the tool open files or
// fetch anything.
enum class CrsOrigin { CommandLine, FileContents };

// Throws Error "CONTEXT DEFINITION: not a CRS GDAL knows" (the definition shortened to one
// line) unless GDAL reads it.
void CheckCrs(const std::string& definition, const std::string& context, CrsOrigin origin);

// As WKT, for writing into rasters. Throws as CheckCrs.
std::string CrsWkt(const std::string& definition, const std::string& context, CrsOrigin origin);

// One line for people: "NAME (AUTHORITY:CODE)" when GDAL knows them, else the definition
// shortened to one line.
std::string CrsTitle(const std::string& definition);

// The name of the 2008 GeoJSON "crs" member: urn:ogc:def:crs:AUTHORITY::CODE when the CRS has
// one, else its WKT.
std::string CrsUrn(const std::string& definition);

// Whether both name the same CRS (both empty counts as the same: neither side has one).
bool SameCrs(const std::string& a, const std::string& b);

} // namespace piecewise::kit

#endif
