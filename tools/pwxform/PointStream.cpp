#include "PointStream.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"
#include "piecewise/kit/StrictMap.h"
#include "StandardOutput.h"

namespace pwx {

using piecewise::kit::AppendShortest;
using piecewise::kit::Error;
using piecewise::kit::FirstPointWithoutImage;
using piecewise::kit::ParseNumber;

namespace {

// Counts a carriage return as a blank, so it never becomes part of a field.
constexpr std::string_view kSpace = " \t\r";

// Text held back behind points that are not mapped yet goes out at this size, however few points
// the batch has: blank and comment lines cannot pile up, and neither can long rests.
constexpr size_t kHeldTextLimit = size_t{1} << 20;

// Every line of the batch in input order, a point's numbers left out of it: pointAt[k] is where
// the numbers of point k go into the held text.
class Batch {
public:
    Batch(const Model& batchModel, std::ostream& batchOut, int32_t batchCapacity, const std::string& batchOutputLabel,
          bool batchStrict, const std::string& batchLabel)
        : model(batchModel)
        , out(batchOut)
        , capacity(batchCapacity)
        , outputLabel(batchOutputLabel)
        , strict(batchStrict)
        , label(batchLabel)
    {
        coordinates.reserve(2 * static_cast<size_t>(capacity));
        pointAt.reserve(static_cast<size_t>(capacity));
    }
    void AddPoint(double x, double y, std::string_view rest, int64_t number)
    {
        coordinates.push_back(x);
        coordinates.push_back(y);
        pointAt.push_back(held.size());
        pointLine.push_back(number);
        held += rest;
        held += '\n';
        if (static_cast<int32_t>(pointAt.size()) == capacity || held.size() >= kHeldTextLimit) {
            Flush();
        }
    }
    void AddVerbatim(std::string_view line)
    {
        held += line;
        held += '\n';
        // Typed lines are answered as they come, comments too.
        if (held.size() >= kHeldTextLimit || capacity == 1) {
            Flush();
        }
    }
    void Flush()
    {
        int32_t n = static_cast<int32_t>(pointAt.size());
        if (n > 0) {
            model.Map(coordinates);
        }
        int64_t without = strict ? FirstPointWithoutImage(coordinates) : -1;
        int32_t noImage = without < 0 ? n : static_cast<int32_t>(without);
        text.clear();
        size_t from = 0;
        for (int32_t k = 0; k < noImage; ++k) {
            text.append(held, from, pointAt[k] - from);
            AppendShortest(text, coordinates[2 * k]);
            text += ' ';
            AppendShortest(text, coordinates[2 * k + 1]);
            from = pointAt[k];
        }
        if (noImage < n) {
            // The lines before the point without an image go out, then the error.
            text.append(held, from, pointAt[noImage] - from);
        } else {
            text.append(held, from);
        }
        errno = 0;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (capacity == 1) {
            out.flush();
        }
        if (!out) {
            throw Error(WriteFailure(outputLabel, errno));
        }
        if (noImage < n) {
            out.flush();
            throw Error(label + " line " + std::to_string(pointLine[noImage]) +
                        ": the point is outside every piece of the model and has no image (--strict)");
        }
        mapped += n;
        coordinates.clear();
        pointAt.clear();
        pointLine.clear();
        held.clear();
    }
    int64_t Mapped() const { return mapped; }

private:
    const Model& model;
    std::ostream& out;
    int32_t capacity;
    const std::string& outputLabel;
    bool strict;
    const std::string& label;
    std::vector<double> coordinates;
    std::vector<size_t> pointAt;
    std::vector<int64_t> pointLine;
    std::string held;
    std::string text; // kept between batches, so that its buffer is made once
    int64_t mapped = 0;
};

// The next field of line from pos on, skipping leading blanks; pos moves past it.
std::string_view NextField(std::string_view line, size_t& pos)
{
    size_t start = line.find_first_not_of(kSpace, pos);
    if (start == std::string_view::npos) {
        pos = line.size();
        return {};
    }
    size_t end = line.find_first_of(kSpace, start);
    if (end == std::string_view::npos) {
        end = line.size();
    }
    pos = end;
    return line.substr(start, end - start);
}

} // namespace

int64_t TransformStream(const Model& model, std::istream& in, std::ostream& out, const std::string& label,
                        int32_t batchSize, const std::string& outputLabel, bool strict)
{
    Batch batch(model, out, batchSize < 1 ? 1 : batchSize, outputLabel, strict, label);
    // One byte more than the longest line for the terminating zero that getline stores.
    std::vector<char> buffer(kLongestPointLine + 1);
    int64_t number = 0;
    while (true) {
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.bad()) {
            batch.Flush();
            throw Error("cannot read " + label);
        }
        size_t got = static_cast<size_t>(in.gcount());
        if (got == 0 && in.eof()) {
            break;
        }
        ++number;
        if (in.fail()) {
            // Full buffer and no end of line: the line is longer than the limit.
            batch.Flush();
            throw Error(label + " line " + std::to_string(number) + ": longer than " +
                        std::to_string(kLongestPointLine) + " bytes");
        }
        // gcount counts the newline that ends the line, unless the input ended first.
        std::string_view view(buffer.data(), in.eof() ? got : got - 1);
        if (!view.empty() && view.back() == '\r') {
            view.remove_suffix(1);
        }
        size_t first = view.find_first_not_of(kSpace);
        if (first == std::string_view::npos || view[first] == '#') {
            batch.AddVerbatim(view);
        } else {
            size_t pos = 0;
            std::string_view xField = NextField(view, pos);
            std::string_view yField = NextField(view, pos);
            double x = 0.0, y = 0.0;
            if (!ParseNumber(xField, x) || !ParseNumber(yField, y)) {
                batch.Flush();
                out.flush();
                throw Error(label + " line " + std::to_string(number) +
                            ": expected \"x y [rest]\" with two numbers, got \"" + std::string(view.substr(0, 60)) +
                            "\"");
            }
            batch.AddPoint(x, y, view.substr(pos), number);
        }
        if (in.eof()) {
            break;
        }
    }
    batch.Flush();
    return batch.Mapped();
}

} // namespace pwx
