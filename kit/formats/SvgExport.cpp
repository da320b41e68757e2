/*
 * Draws a model as an SVG with two square panels side by side under a strip of captions. Each
 * Panel needs its extent and size before Fit derives the scale, and Fit must run before DrawSide
 * sends ring vertices through Put to become pixels. The panels are scaled separately, so lengths
 * cannot be compared between them.
 */
#include "formats/SvgExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/ModelView.h"
#include "model/Orientation.h"
#include "model/RegionRings.h"

namespace piecewise::kit {

namespace {

struct Panel {
    Extent extent;
    double offsetX = 0.0;
    double scale = 1.0;
    bool yDown = false;
    int size = 480;
    int margin = 20;

    // One scale serves both axes, so shapes keep their proportions: 1000 by 500 units in a 480
    // pixel panel with margin 20 give 440 / 1000 = 0.44. An extent without span gets 1.0 instead
    // of a division by zero.
    void Fit()
    {
        double w = extent.maxX - extent.minX, h = extent.maxY - extent.minY;
        double span = std::max(w, h);
        scale = span > 0 ? (size - 2.0 * margin) / span : 1.0;
    }
    void Put(std::string& out, Point p) const
    {
        double x = offsetX + margin + (p.x - extent.minX) * scale;
        // The 30 pixels clear the captions and match the 30 that ModelToSvg adds to the height;
        // change them together. With y up and margin 20, a point at maxY lands at 20 + 0 + 30 =
        // 50.
        double y = margin + (yDown ? (p.y - extent.minY) : (extent.maxY - p.y)) * scale + 30;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f,%.2f ", x, y);
        out += buffer;
    }
};

std::string Colour(int32_t piece)
{
    // Golden-angle hues keep neighbouring piece numbers apart.
    double hue = std::fmod(piece * 137.508, 360.0);
    char buffer[48];
    // Piece 3 gives 412.524, which wraps to 52.524 and is written as hue 53.
    std::snprintf(buffer, sizeof buffer, "hsl(%.0f,65%%,70%%)", hue);
    return buffer;
}

void DrawSide(std::string& out, const PiecewiseXForm& model, const Panel& panel, bool destination)
{
    // Starts at 1 because piece 0 stands for the outside and is not drawn.
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        const Jmos_Region* region = destination ? model.PieceDestinationRegion(i) : model.PieceSourceRegion(i);
        for (const PolygonRings& polygon : RegionPolygons(region)) {
            // Even-odd filling leaves inner rings as holes whichever way they run.
            out += "<path fill-rule=\"evenodd\" fill=\"" + Colour(i) + "\" d=\"";
            for (const Ring& ring : polygon) {
                // Coordinate pairs after the first one following M are implicit line-tos, so one
                // command serves the whole ring.
                out += "M";
                for (const Point& p : ring) {
                    panel.Put(out, p);
                }
                out += "Z ";
            }
            out +=
                "\"><title>piece " + std::to_string(i) + " " + XFormKindText(model.PieceXForm(i)) + "</title></path>\n";
        }
    }
}

} // namespace

std::string ModelToSvg(const PiecewiseXForm& model, int panelSize)
{
    Panel source, destination;
    source.extent = RegionsExtent(model, false);
    destination.extent = RegionsExtent(model, true);
    source.size = destination.size = panelSize;
    destination.offsetX = panelSize;
    bool turns = PiecesTurnOver(model);
    source.yDown = turns;
    destination.yDown = false;
    source.Fit();
    destination.Fit();
    int width = 2 * panelSize, height = panelSize + 30;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The maximum keeps a model without pieces at 0 instead of -1.
    out += "<text x=\"20\" y=\"24\" font-family=\"sans-serif\" font-size=\"16\">source pieces (" +
           std::to_string(std::max(model.PieceCount() - 1, 0)) + ")</text>\n";
    out += "<text x=\"" + std::to_string(panelSize + 20) +
           "\" y=\"24\" font-family=\"sans-serif\" font-size=\"16\">destination pieces</text>\n";
    out += "<g stroke=\"#333\" stroke-width=\"0.5\" stroke-linejoin=\"round\">\n";
    DrawSide(out, model, source, false);
    DrawSide(out, model, destination, true);
    out += "</g>\n</svg>\n";
    return out;
}

} // namespace piecewise::kit
