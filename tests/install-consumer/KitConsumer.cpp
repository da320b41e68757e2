// A tiny host through the kit alone: a model fitted to control points in memory maps two points.
#include <cstdio>
#include <vector>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"

int main()
{
    // A 10 x 10 square onto a 20 x 20 one shifted by (100, 200), and its centre.
    const std::vector<piecewise::kit::PointPair> points{{{0, 0}, {100, 200}},
                                                        {{10, 0}, {120, 200}},
                                                        {{0, 10}, {100, 220}},
                                                        {{10, 10}, {120, 220}},
                                                        {{5, 5}, {110, 210}}};
    try {
        piecewise::kit::FitResult fit = piecewise::kit::Fit(points);
        std::vector<double> xy{1, 1, 50, 50};
        fit.model.Map(xy);
        std::printf("%d pieces; (1, 1) -> (%g, %g); (50, 50) -> (%g, %g)\n", fit.model.PieceCount(), xy[0], xy[1],
                    xy[2], xy[3]);
        fit.model.MapInverse(xy);
        std::printf("back: (%g, %g), (%g, %g)\n", xy[0], xy[1], xy[2], xy[3]);
    } catch (const piecewise::kit::Error& e) {
        std::fprintf(stderr, "kit consumer: %s\n", e.what());
        return 1;
    }
    return 0;
}
