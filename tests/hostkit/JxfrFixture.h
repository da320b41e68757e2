// Shared by the transform service tests: the leak-checking fixture with helpers that make and
// release transforms and matrices, and helpers to read reports.
#ifndef TESTS_HOSTKIT_JXFRFIXTURE_H
#define TESTS_HOSTKIT_JXFRFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hostkit/jerr.h"
#include "hostkit/jgda.h"
#include "hostkit/jtxt.h"
#include "hostkit/jxfr.h"
#include "hostkit/testing.h"
#include "support/HostFixture.h"
#include "support/Reports.h"

namespace jxfrtest {

using pwtest::Utf8;

// "function: message" of the newest report, or "" for none.
inline std::string Describe(const Jerr_ErrorReport* report)
{
    if (report == nullptr) {
        return "";
    }
    return Utf8(jerr_ErrorReportFunction(report)) + ": " + Utf8(jerr_ErrorReportMessage(report));
}

// Takes the report out of *err, checks it is the one expected and has nothing beneath it, and
// releases it.
inline void ExpectOnlyReport(Jerr_ErrorReport** err, const std::string& expected)
{
    ASSERT_NE(*err, nullptr) << "expected the report " << expected;
    EXPECT_EQ(Describe(*err), expected);
    EXPECT_EQ(jerr_ErrorReportEarlier(*err), nullptr);
    jerr_DeleteErrorReportEx(err);
}

// The tests misuse the service on purpose (dead and foreign handles), so misuses are not
// counted at the end; no planned fault and no report may be left over.
class Jxfr : public pwtest::HostFixture {
protected:
    Jxfr()
        : HostFixture(pwtest::Misuses::kOnPurpose)
    {}
    void TearDown() override
    {
        EXPECT_EQ(jtst_PendingFaults(), 0);
        if (err != nullptr) {
            ADD_FAILURE() << "report left over: " << Describe(err);
            jerr_DeleteErrorReportEx(&err);
        }
        HostFixture::TearDown();
    }

public:
    // A matrix made through the common service, filled with the points.
    Jgda_BaseData* Matrix(const std::vector<std::array<double, 2>>& points)
    {
        Jerr_ErrorReport* local = nullptr;
        Jgda_BaseData* m =
            jgda_BaseDataCreate(2, static_cast<int32_t>(points.size()), JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, &local);
        EXPECT_EQ(local, nullptr);
        for (std::size_t k = 0; k < points.size(); ++k) {
            X(m, k) = points[k][0];
            Y(m, k) = points[k][1];
        }
        return m;
    }
    static double& X(Jgda_BaseData* m, std::size_t k)
    {
        return *reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) +
                                          static_cast<std::ptrdiff_t>(k) * m->stride);
    }
    static double& Y(Jgda_BaseData* m, std::size_t k)
    {
        return *reinterpret_cast<double*>(reinterpret_cast<char*>(m->data) +
                                          static_cast<std::ptrdiff_t>(k) * m->stride + m->yOffset);
    }
    void DeleteMatrix(Jgda_BaseData* m)
    {
        jgda_BaseDataDelete(m, &err);
        EXPECT_EQ(err, nullptr);
    }
    void Free(jxfr_XForm*& xform)
    {
        jxfr_XFormFree(&xform, &err);
        EXPECT_EQ(err, nullptr) << Describe(err);
        EXPECT_EQ(xform, nullptr);
    }

    jxfr_XForm* Affine(std::array<double, 6> c)
    {
        jxfr_XForm* x = jxfr_AffineCreate(c.data(), &err);
        EXPECT_NE(x, nullptr);
        EXPECT_EQ(err, nullptr) << Describe(err);
        return x;
    }
    jxfr_XForm* Projective(std::array<double, 9> h)
    {
        jxfr_XForm* x = jxfr_ProjectiveCreate(h.data(), &err);
        EXPECT_NE(x, nullptr);
        EXPECT_EQ(err, nullptr) << Describe(err);
        return x;
    }
    // Coefficients per axis, or empty vectors for no inverse set.
    jxfr_XForm* Polynomial(int32_t order, const std::vector<double>& fx, const std::vector<double>& fy,
                           const std::vector<double>& ix = {}, const std::vector<double>& iy = {})
    {
        jxfr_XForm* x = jxfr_PolynomialCreate(order, fx.data(), fy.data(), ix.empty() ? nullptr : ix.data(),
                                              iy.empty() ? nullptr : iy.data(), &err);
        EXPECT_NE(x, nullptr);
        EXPECT_EQ(err, nullptr) << Describe(err);
        return x;
    }
    std::vector<double> Coefficients(const jxfr_XForm* x, int32_t step, int32_t set)
    {
        int32_t count = -1;
        const double* values = jxfr_XFormStepCoefficients(x, step, set, &count);
        if (values == nullptr) {
            return {};
        }
        return std::vector<double>(values, values + count);
    }

    using HostFixture::Baseline;
    Jerr_ErrorReport* err = nullptr;
};

} // namespace jxfrtest

#endif
