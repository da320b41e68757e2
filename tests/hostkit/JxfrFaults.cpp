// Injected faults on every transform operation, and the call log.
#include <functional>

#include "JxfrFixture.h"

namespace jxfrtest {
namespace {

// Plans a fault on one operation, makes the call and checks both its result and the report it
// leaves. With JTST_FAULT_REPORT the operation does its work and still leaves a report, with
// JTST_FAULT_NULL it fails silently, and with JTST_FAULT_BOTH it fails and reports. A table holds
// a small scenario per operation, and one test runs each of them in every mode, while the later
// tests cover a fault set for a later call, a release while a report is pending, and the call log.
// Planned faults and the fixture's err outlive a single call, so both must be used up before the
// next scenario starts.
const Jtst_FaultMode kModes[] = {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH};

const char* ModeName(Jtst_FaultMode mode)
{
    return mode == JTST_FAULT_REPORT ? "report" : mode == JTST_FAULT_NULL ? "null" : "both";
}

// Picks the expected result in the scenarios: the other two modes make the operation fail. Release
// is the exception, as it takes effect in every mode.
bool Works(Jtst_FaultMode mode)
{
    return mode == JTST_FAULT_REPORT;
}

// After a faulted call: the injected report when the mode leaves one, else nothing.
void ExpectInjected(Jxfr& t, Jtst_FaultMode mode, const std::string& function)
{
    // The silent mode must leave err untouched; the other two must leave exactly one report, such
    // as "jxfr_XFormCopy: injected fault".
    if (mode == JTST_FAULT_NULL) {
        EXPECT_EQ(t.err, nullptr) << Describe(t.err);
        return;
    }
    ExpectOnlyReport(&t.err, function + ": injected fault");
}

struct OpCase {
    const char* label;
    Jtst_Operation op;
    // Plans nothing itself: makes what it needs, makes the one faulted call, checks its results
    // for the mode, releases what it made.
    std::function<void(Jxfr&, Jtst_FaultMode)> run;
};

// All constructors, the chain included, share the operation JTST_jxfr_XFormCreate and report under
// that name. Each scenario must therefore make its helper transforms before it plans the fault, or
// a helper's own create call would use the fault up.
std::vector<OpCase> Cases()
{
    return {
        {"affine create", JTST_jxfr_XFormCreate,
         [](Jxfr& t, Jtst_FaultMode mode) {
             const double c[6] = {1, 0, 0, 0, 1, 0};
             // The 1 stands for the next call of this operation, counted from here.
             jtst_FailCall(JTST_jxfr_XFormCreate, 1, mode);
             jxfr_XForm* x = jxfr_AffineCreate(c, &t.err);
             ExpectInjected(t, mode, "jxfr_XFormCreate");
             EXPECT_EQ(x != nullptr, Works(mode));
             if (x != nullptr) {
                 EXPECT_EQ(jxfr_XFormStepKind(x, 0), JXFR_STEP_AFFINE);
                 t.Free(x);
             }
         }},
        {"projective create", JTST_jxfr_XFormCreate,
         [](Jxfr& t, Jtst_FaultMode mode) {
             const double h[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
             jtst_FailCall(JTST_jxfr_XFormCreate, 1, mode);
             jxfr_XForm* x = jxfr_ProjectiveCreate(h, &t.err);
             ExpectInjected(t, mode, "jxfr_XFormCreate");
             EXPECT_EQ(x != nullptr, Works(mode));
             // x is null in the failing modes. Free passes that on as a null handle, which the
             // release accepts without a report, so no branch is needed.
             t.Free(x);
         }},
        {"polynomial create", JTST_jxfr_XFormCreate,
         [](Jxfr& t, Jtst_FaultMode mode) {
             const double fx[3] = {0, 1, 0}, fy[3] = {0, 0, 1};
             jtst_FailCall(JTST_jxfr_XFormCreate, 1, mode);
             jxfr_XForm* x = jxfr_PolynomialCreate(1, fx, fy, fx, fy, &t.err);
             ExpectInjected(t, mode, "jxfr_XFormCreate");
             EXPECT_EQ(x != nullptr, Works(mode));
             t.Free(x);
         }},
        {"chain create", JTST_jxfr_XFormCreate,
         [](Jxfr& t, Jtst_FaultMode mode) {
             // Made before the fault is planned, because this helper also goes through
             // JTST_jxfr_XFormCreate.
             jxfr_XForm* a = t.Affine({1, 0, 0, 0, 1, 0});
             const jxfr_XForm* parts[] = {a, a};
             jtst_FailCall(JTST_jxfr_XFormCreate, 1, mode);
             jxfr_XForm* x = jxfr_ChainCreate(2, parts, &t.err);
             ExpectInjected(t, mode, "jxfr_XFormCreate");
             EXPECT_EQ(x != nullptr, Works(mode));
             // Reading the step count of a null transform answers 0, so this line holds for a
             // failed create too.
             EXPECT_EQ(jxfr_XFormStepCount(x), Works(mode) ? 2 : 0);
             t.Free(x);
             t.Free(a);
         }},
        {"add title", JTST_jxfr_XFormAddTitle,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({1, 0, 0, 0, 1, 0});
             jtst_FailCall(JTST_jxfr_XFormAddTitle, 1, mode);
             EXPECT_EQ(jxfr_XFormAddTitle(a, u"t", &t.err), Works(mode) ? 0 : -1);
             ExpectInjected(t, mode, "jxfr_XFormAddTitle");
             // A failed call must not leave a half-added title behind.
             EXPECT_EQ(jxfr_XFormTitleCount(a), Works(mode) ? 1 : 0);
             t.Free(a);
         }},
        {"copy", JTST_jxfr_XFormCopy,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({1, 0, 0, 0, 1, 0});
             jtst_FailCall(JTST_jxfr_XFormCopy, 1, mode);
             jxfr_XForm* copy = jxfr_XFormCopy(a, nullptr, &t.err);
             ExpectInjected(t, mode, "jxfr_XFormCopy");
             EXPECT_EQ(copy != nullptr, Works(mode));
             // The original counts for 1 and a successful copy for 1 more. In the failing modes
             // any extra live transform would be a leak.
             EXPECT_EQ(jtst_Live(JTST_XFORMS), t.Baseline()[JTST_XFORMS] + (Works(mode) ? 2 : 1));
             t.Free(copy);
             t.Free(a);
         }},
        {"free", JTST_jxfr_XFormFree,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({1, 0, 0, 0, 1, 0});
             jxfr_XFormAddTitle(a, u"title", nullptr);
             jtst_FailCall(JTST_jxfr_XFormFree, 1, mode);
             // Calls the release directly, because the fixture's Free expects that no report comes
             // back.
             jxfr_XFormFree(&a, &t.err);
             // A release releases in every mode.
             EXPECT_EQ(a, nullptr);
             EXPECT_EQ(jtst_Live(JTST_XFORMS), t.Baseline()[JTST_XFORMS]);
             // Asks for the mode itself and not Works, since both reporting modes leave a report
             // here while the release succeeds in all three.
             if (mode != JTST_FAULT_NULL) {
                 ASSERT_NE(t.err, nullptr);
                 EXPECT_EQ(Describe(t.err), "jxfr_XFormFree: injected fault");
                 EXPECT_EQ(jerr_ErrorReportEarlier(t.err), nullptr);
                 jmsc_HeapFree(t.err);
                 t.err = nullptr;
             }
             EXPECT_EQ(t.err, nullptr);
         }},
        {"invert", JTST_jxfr_XFormInvert,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({2, 0, 0, 0, 2, 0});
             jtst_FailCall(JTST_jxfr_XFormInvert, 1, mode);
             EXPECT_EQ(jxfr_XFormInvert(a, a, &t.err), Works(mode) ? 0 : -1);
             ExpectInjected(t, mode, "jxfr_XFormInvert");
             // The first coefficient goes from 2 to 1/2 = 0.5 when the inversion runs, and must
             // still be 2 when it fails.
             EXPECT_EQ(t.Coefficients(a, 0, 0)[0], Works(mode) ? 0.5 : 2.0);
             t.Free(a);
         }},
        {"is same", JTST_jxfr_XFormIsSame,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({2, 0, 0, 0, 2, 0});
             jxfr_XForm* b = t.Affine({2, 0, 0, 0, 2, 0});
             jtst_FailCall(JTST_jxfr_XFormIsSame, 1, mode);
             // The two are equal, so a 0 here comes from the fault. The answer 0 alone cannot tell
             // "different" from "failed"; only the report can, and in the silent mode there is
             // none.
             EXPECT_EQ(jxfr_XFormIsSame(a, b, &t.err), Works(mode) ? 1 : 0);
             ExpectInjected(t, mode, "jxfr_XFormIsSame");
             t.Free(a);
             t.Free(b);
         }},
        {"is usable", JTST_jxfr_XFormIsUsable,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({2, 0, 0, 0, 2, 0});
             jtst_FailCall(JTST_jxfr_XFormIsUsable, 1, mode);
             // As with the comparison, 0 means failed here, because the transform itself is
             // usable.
             EXPECT_EQ(jxfr_XFormIsUsable(a, &t.err), Works(mode) ? 1 : 0);
             ExpectInjected(t, mode, "jxfr_XFormIsUsable");
             t.Free(a);
         }},
        {"transform", JTST_jxfr_Transform,
         [](Jxfr& t, Jtst_FaultMode mode) {
             jxfr_XForm* a = t.Affine({1, 0, 10, 0, 1, 20});
             Jgda_BaseData* m = t.Matrix({{1, 2}});
             jtst_FailCall(JTST_jxfr_Transform, 1, mode);
             EXPECT_EQ(jxfr_Transform(a, m, m, &t.err), Works(mode) ? 0 : -1);
             ExpectInjected(t, mode, "jxfr_Transform");
             // The point (1, 2) becomes 1*1 + 0*2 + 10 = 11 and 0*1 + 1*2 + 20 = 22. Input and
             // output are the same matrix, so a failed call must leave the point as it was.
             EXPECT_EQ(Jxfr::X(m, 0), Works(mode) ? 11.0 : 1.0);
             EXPECT_EQ(Jxfr::Y(m, 0), Works(mode) ? 22.0 : 2.0);
             t.DeleteMatrix(m);
             t.Free(a);
         }},
    };
}

TEST_F(Jxfr, EveryOperationActsOnEachFaultModeAsAdvertised)
{
    for (const OpCase& c : Cases()) {
        for (Jtst_FaultMode mode : kModes) {
            SCOPED_TRACE(std::string(c.label) + " / " + ModeName(mode));
            c.run(*this, mode);
            // Shows that the scenario's call really met the fault. One left over would strike a
            // later scenario instead.
            EXPECT_EQ(jtst_PendingFaults(), 0);
            EXPECT_EQ(err, nullptr) << Describe(err);
        }
    }
}

TEST_F(Jxfr, AFaultPlannedForALaterCallLetsTheEarlierOnesWork)
{
    jxfr_XForm* a = Affine({1, 0, 1, 0, 1, 1});
    Jgda_BaseData* m = Matrix({{0, 0}});
    // The 2 lets one transform call pass and hits the one after it.
    jtst_FailCall(JTST_jxfr_Transform, 2, JTST_FAULT_BOTH);
    EXPECT_EQ(jxfr_Transform(a, m, m, &err), 0);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(jtst_PendingFaults(), 1);
    EXPECT_EQ(jxfr_Transform(a, m, m, &err), -1);
    ExpectOnlyReport(&err, "jxfr_Transform: injected fault");
    EXPECT_EQ(jxfr_Transform(a, m, m, &err), 0);
    // Each working call adds 1, so 0 becomes 2 after the first and third calls. A fault that
    // changed the data, or fired more than once, would give another value.
    EXPECT_EQ(X(m, 0), 2.0);
    DeleteMatrix(m);
    Free(a);
}

TEST_F(Jxfr, FreeKeepsAnEarlierReportAloneSoThatItsOwnHasNothingBeneath)
{
    jxfr_XForm* a = Affine({1, 0, 0, 0, 1, 0});
    // Puts a genuine report into err first, so that the faulted release below finds the slot
    // taken.
    EXPECT_EQ(jxfr_XFormCopy(nullptr, nullptr, &err), nullptr);
    ASSERT_NE(err, nullptr);
    jtst_FailCall(JTST_jxfr_XFormFree, 1, JTST_FAULT_REPORT);
    jxfr_XFormFree(&a, &err);
    EXPECT_EQ(a, nullptr);
    // The earlier report must still be the newest one with nothing beneath it, so the release
    // neither replaced it nor linked its own to it.
    ExpectOnlyReport(&err, "jxfr_XFormCopy: Transform is null");
}

TEST_F(Jxfr, LogShowsOnlyTheCallersOwnCallsWithTheirObjects)
{
    jxfr_XForm* a = Affine({2, 0, 0, 0, 2, 0});
    // Needs an inverse set, or the inversion of the chain's copy below would be refused.
    jxfr_XForm* p = Polynomial(1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1});
    Jgda_BaseData* m = Matrix({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    // Starts after the setup, so the creates made by the helpers stay out of the log.
    jtst_LogBegin();
    const jxfr_XForm* parts[] = {a, p};
    jxfr_XForm* chain = jxfr_ChainCreate(2, parts, &err);
    jxfr_XForm* copy = jxfr_XFormCopy(chain, nullptr, &err);
    jxfr_XFormInvert(copy, copy, &err);
    jxfr_XFormIsSame(chain, copy, &err);
    jxfr_XFormIsUsable(copy, &err);
    jxfr_Transform(copy, m, m, &err);
    // Remembers the address, since the release sets copy to null. It is used just for comparing
    // with the log and never as a handle again.
    jxfr_XForm* freed = copy;
    jxfr_XFormFree(&copy, &err);
    jtst_LogEnd();
    ASSERT_EQ(err, nullptr) << Describe(err);

    // The object of a chain create is the caller's array; for the others it is the transform
    // handed in. Work that an operation does inside itself, such as copying steps, must add no
    // entries, which the size check below enforces.
    const std::vector<std::pair<Jtst_Operation, const void*>> expected = {
        {JTST_jxfr_XFormCreate, parts}, {JTST_jxfr_XFormCopy, chain},     {JTST_jxfr_XFormInvert, freed},
        {JTST_jxfr_XFormIsSame, chain}, {JTST_jxfr_XFormIsUsable, freed}, {JTST_jxfr_Transform, freed},
        {JTST_jxfr_XFormFree, freed},
    };
    ASSERT_EQ(jtst_LogSize(), static_cast<int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Jtst_Call call = jtst_LogAt(static_cast<int32_t>(i));
        EXPECT_EQ(call.op, expected[i].first);
        EXPECT_EQ(call.object, expected[i].second);
    }
    // Further arguments are logged as well: the number of chained transforms here, the second
    // transform of the comparison, and the 4 points of the matrix.
    EXPECT_EQ(jtst_LogAt(0).arg1, 2);
    EXPECT_EQ(jtst_LogAt(3).other, freed);
    EXPECT_EQ(jtst_LogAt(5).arg1, 4);
    DeleteMatrix(m);
    Free(a);
    Free(p);
    Free(chain);
}

} // namespace
} // namespace jxfrtest
