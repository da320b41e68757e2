/*
 * Maps the points of a text stream through a model while keeping the order of lines and whatever
 * follows the two numbers. Lines are parsed one at a time and collected in a Batch, which
 * transforms its points in one call and then writes all waiting lines. Comments and blank lines
 * wait in the same queue, so they come out in their place. The last batch is flushed by hand at
 * the end of the input and before a parse error.
 */
#include "PointStream.h"

#include <string_view>
#include <vector>

#include "HostReport.h"
#include "NumberText.h"
#include "ToolError.h"

namespace pwx {

namespace {

// Counts a carriage return as a blank, so it never becomes part of a field.
constexpr std::string_view kSpace = " \t\r";

struct PendingLine {
    bool point = false;
    std::string text; // the rest after the two numbers (with its separator), or the whole line
};

// Holds the invariant that coordinates has one x, y pair for each line marked as a point, in the
// same order. The model and the stream are references and must outlive it.
class Batch {
public:
    Batch(const PiecewiseXForm& batchModel, std::ostream& batchOut, int32_t batchCapacity)
        : model(batchModel), out(batchOut), capacity(batchCapacity) {
        coordinates.reserve(2 * static_cast<size_t>(capacity));
    }
    void AddPoint(double x, double y, std::string_view rest) {
        coordinates.push_back(x);
        coordinates.push_back(y);
        lines.push_back({true, std::string(rest)});
        // Points alone fill a batch; verbatim lines wait for the next flush.
        if (static_cast<int32_t>(coordinates.size() / 2) == capacity) {
            Flush();
        }
    }
    void AddVerbatim(std::string_view line) { lines.push_back({false, std::string(line)}); }
    void Flush() {
        int32_t n = static_cast<int32_t>(coordinates.size() / 2);
        if (n > 0) {
            Jerr_ErrorReport* report = nullptr;
            // The results replace the inputs in the same array. A report throws before anything of
            // this batch is written.
            model.Transform(n, coordinates.data(), nullptr, &report);
            ThrowIfReport(report, "cannot transform the points");
        }
        std::string text;
        // Moves on at points only: for point, comment, point the third line reads coordinates[2]
        // and [3].
        size_t k = 0;
        for (const PendingLine& line : lines) {
            if (line.point) {
                AppendShortest(text, coordinates[2 * k]);
                text += ' ';
                AppendShortest(text, coordinates[2 * k + 1]);
                ++k;
            }
            text += line.text;
            text += '\n';
        }
        out << text;
        // Batches of one serve someone waiting at a terminal, so the answer must not stay in the
        // buffer.
        if (capacity == 1) {
            out.flush();
        }
        mapped += n;
        coordinates.clear();
        lines.clear();
    }
    int64_t Mapped() const { return mapped; }

private:
    const PiecewiseXForm& model;
    std::ostream& out;
    int32_t capacity;
    std::vector<double> coordinates;
    std::vector<PendingLine> lines;
    int64_t mapped = 0;
};

// The next field of line from pos on, skipping leading blanks; pos moves past it.
std::string_view NextField(std::string_view line, size_t& pos) {
    // For "1 2 abc" the first call returns "1" with pos 1, the second "2" with pos 3; what is
    // left, " abc", still has its separator.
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

int64_t TransformStream(const PiecewiseXForm& model, std::istream& in, std::ostream& out, const std::string& label,
                        int32_t batchSize) {
    // A capacity of 0 would never equal the count after a point is added, and nothing would be
    // written before the end.
    Batch batch(model, out, batchSize < 1 ? 1 : batchSize);
    std::string line;
    int64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view view(line);
        // getline leaves the carriage return of a Windows line ending; without this it would be
        // copied to the output.
        if (!view.empty() && view.back() == '\r') {
            view.remove_suffix(1);
        }
        size_t first = view.find_first_not_of(kSpace);
        if (first == std::string_view::npos || view[first] == '#') {
            batch.AddVerbatim(view);
            continue;
        }
        size_t pos = 0;
        std::string_view xField = NextField(view, pos);
        std::string_view yField = NextField(view, pos);
        double x = 0.0, y = 0.0;
        if (!ParseNumber(xField, x) || !ParseNumber(yField, y)) {
            // The points before the bad line are answered first, so the output ends just where the
            // error message points.
            batch.Flush();
            out.flush();
            throw ToolError(label + " line " + std::to_string(number) + ": expected \"x y [rest]\" with two numbers, got \"" +
                            std::string(view.substr(0, 60)) + "\"");
        }
        // The rest keeps its leading blank, so Flush adds no separator after the second number.
        batch.AddPoint(x, y, view.substr(pos));
    }
    // Writes the last, partly filled batch and any comments after the final point; Mapped is
    // complete only afterwards.
    batch.Flush();
    return batch.Mapped();
}

} // namespace pwx
