/*
 * Converts six affine coefficients between the caller's row order and the file's column order, and
 * derives the text file's path from the image's. It works on strings alone and opens no file.
 */
#include "formats/WorldFile.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

std::string WorldFileText(const std::array<double, 6>& a)
{
    std::string text;
    for (double v : {a[0], a[3], a[1], a[4], a[2], a[5]}) {
        AppendShortest(text, v);
        text += '\n';
    }
    return text;
}

std::array<double, 6> ParseWorldFile(const std::string& text, const std::string& label)
{
    std::istringstream in(text);
    double values[6];
    std::string field;
    int count = 0;
    while (in >> field) {
        // The count is tested first, so a seventh field throws before values[6] is touched.
        if (count == 6 || !ParseNumber(field, values[count])) {
            throw Error(label + ": not a world file (expected six numbers)");
        }
        ++count;
    }
    if (count != 6) {
        throw Error(label + ": not a world file (expected six numbers)");
    }
    // Undoes the writer's order: the file's third number, values[2], is a1.
    return {values[0], values[2], values[4], values[1], values[3], values[5]};
}

std::string WorldFilePathFor(const std::string& imagePath)
{
    size_t dot = imagePath.find_last_of('.');
    size_t slash = imagePath.find_last_of('/');
    // A dot before the last slash belongs to a folder: "a.b/map" becomes "a.b/map.wld".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = imagePath.substr(dot);
        // Only the copy is lowered, so "MAP.PNG" gives "MAP.pgw".
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".png") {
            return imagePath.substr(0, dot) + ".pgw";
        }
    }
    return imagePath + ".wld";
}

} // namespace piecewise::kit
