/*
 * Adds up the results of checking features and words them as one sentence, as lines of text and as
 * JSON. A CheckTally takes one FeatureCheck at a time, adds its figures to its CheckSummary and
 * keeps a short sorted list of the worst; tallies of the same grid are merged, and the summary is
 * then moved out of the last one. The text functions read the finished summary alone. SummaryLine
 * supplies the sentence for both CheckText and CheckJson, so a change to its wording shows in
 * both.
 */
#include "check/check_summary.h"

#include <QJsonArray>
#include <algorithm>

#include "analysis/number_text.h"

namespace tarvik::check {
namespace {

// "1 feature", "3 features".
QString Counted(long long count, const char* singular, const char* plural) {
    // Zero takes the plural: "0 features", "1 feature", "2 features".
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

// The same rule as in Counted, for a verb that follows a number printed separately: "1 collapses",
// "3 collapse".
const char* Verb(long long count, const char* singular, const char* plural) {
    return count == 1 ? singular : plural;
}

// What happens to a feature, worst first, as the summary says it.
struct Happening {
    Outcome outcome;
    const char* singular;
    const char* plural;
};
// SummaryLine makes its clauses in the order of this table and leaves out those with a count of
// zero. The outcomes missing here are worded elsewhere: OutsideDomain by DomainClause, Moved and
// Unchanged by the branch SummaryLine takes when no entry of the table applies.
constexpr Happening kHappenings[] = {
    {Outcome::BecomesInvalid, "becomes invalid", "become invalid"},
    {Outcome::Collapses, "collapses", "collapse"},
    {Outcome::ChangedBeyondRounding, "changes its area or length beyond rounding",
     "change their area or length beyond rounding"},
};

// A feature class name wins over the accuracy text; "grid" in CheckJson makes the same choice, so
// the two should change together.
QString GridName(const CheckSummary& summary) {
    return summary.featureClass.isEmpty()
               ? QStringLiteral("At %1").arg(summary.accuracyText)
               : QStringLiteral("On the grid of %1").arg(summary.featureClass);
}

// `first`: nothing before it gave the number of features.
QString DomainClause(const CheckSummary& summary, bool first) {
    if (summary.outsideVertices == 0) return QStringLiteral("every vertex inside the domain");
    const long long features = summary.count(Outcome::OutsideDomain);
    // With 5 vertices outside in 2 of 100 features, this reads "5 vertices outside the domain in 2
    // of 100 features" when it comes first, and "5 vertices outside the domain in 2 features"
    // after a clause that has already given the total.
    QString clause = QStringLiteral("%1 outside the domain in %2")
                         .arg(Counted(summary.outsideVertices, "vertex", "vertices"),
                              first ? QStringLiteral("%1 of %2")
                                          .arg(features)
                                          .arg(Counted(summary.features, "feature", "features"))
                                    : Counted(features, "feature", "features"));
    // CheckFeature gives a refused feature the outcome OutsideDomain, so the refused ones are part
    // of `features` and "of which" holds. Two features, both refused, read "all of which"; a
    // single one reads "1 of which", since "all" would sound odd for one.
    if (summary.refusedFeatures > 0) {
        clause += summary.refusedFeatures == features && features > 1
                      ? QStringLiteral(", all of which GDAL refuses")
                      : QStringLiteral(", %1 of which GDAL refuses").arg(summary.refusedFeatures);
    }
    return clause;
}

QJsonObject VertexObject(const Vertex& vertex) {
    return {{QStringLiteral("x"), vertex.x}, {QStringLiteral("y"), vertex.y}};
}

// Equally bad features in the order of their ids, so that the list does
// not depend on which thread checked which.
bool Before(const WorstFeature& a, const WorstFeature& b) {
    // upper_bound needs a strict order. When neither check is worse than the other they tie, and
    // the lower id goes first: with the same outcome and largest displacement, feature 7 stands
    // before feature 12.
    if (Worse(a.check, b.check)) return true;
    return !Worse(b.check, a.check) && a.featureId < b.featureId;
}

// Expects `worst` sorted by Before and no longer than worstCount, and leaves it so. The feature
// goes in first and the last entry is dropped afterwards, so a feature that ranks behind a full
// list is itself what gets dropped. One call adds one entry, hence a single pop_back is enough;
// with worstCount 0 the list ends up empty again.
void Insert(std::vector<WorstFeature>& worst, WorstFeature&& feature, int worstCount) {
    const auto at = std::upper_bound(worst.begin(), worst.end(), feature, Before);
    worst.insert(at, std::move(feature));
    if (worst.size() > static_cast<std::size_t>(worstCount)) worst.pop_back();
}

}  // namespace

// Vertices that stay put do not dilute the mean: 4 moved vertices with a sum of 0.002 give 0.0005,
// however many others there are. Without moved vertices the result is 0 rather than 0 divided by
// 0.
double CheckSummary::meanDisplacement() const {
    return movedVertices == 0 ? 0 : sumDisplacement / static_cast<double>(movedVertices);
}

// A negative worstCount becomes 0. The later casts to std::size_t rely on this: -1 would turn into
// a huge number and the list would grow without limit.
CheckTally::CheckTally(const CheckGrid& grid, int worstCount)
    : worstCount_(std::max(0, worstCount)) {
    summary_.accuracyText = grid.accuracyText;
    summary_.featureClass = grid.featureClass;
}

bool CheckTally::wouldKeep(const FeatureCheck& check) const {
    // The test for 0 also protects back() below: with a limit of 0 the size test fails on an empty
    // list, and back() would then be called on nothing. Unchanged features stay out even while the
    // list has room.
    if (worstCount_ == 0 || check.outcome == Outcome::Unchanged) return false;
    // One as bad as the last may still come before it by its id.
    return summary_.worst.size() < static_cast<std::size_t>(worstCount_) ||
           !Worse(summary_.worst.back().check, check);
}

// Sums and counts are stored rather than averages, so that merge can simply add them.
void CheckTally::add(const QString& dataset, long long featureId, FeatureCheck&& check) {
    CheckSummary& s = summary_;
    ++s.features;
    s.vertices += check.vertices;
    s.movedVertices += check.movedVertices;
    s.maxDisplacement = std::max(s.maxDisplacement, check.maxDisplacement);
    s.sumDisplacement += check.sumDisplacement;
    s.mergedVertices += check.mergedVertices;
    s.outsideVertices += check.outsideVertices;
    if (check.refusedByGdal) ++s.refusedFeatures;
    // validBefore starts as true and CheckFeature sets it for polygons alone, so points and lines
    // do not count here.
    if (!check.validBefore) ++s.invalidBefore;
    // The enumerator's value is the index: byOutcome has six places for the six outcomes, and a
    // new outcome needs a longer array.
    ++s.byOutcome[static_cast<std::size_t>(check.outcome)];
    // Has to stay last, as `check` is moved from once it enters the list and the figures above are
    // read from it.
    if (wouldKeep(check)) Insert(s.worst, {dataset, featureId, std::move(check)}, worstCount_);
}

// Expects both tallies to be made with the same grid and worstCount; the grid's texts stay those
// of this one. The merged list is the worst of all features, because whatever either tally dropped
// had worstCount_ features ahead of it there. With a limit of 2 and features A to D from worst to
// least, merging B, D into A, C gives A, B, C, cut to A, B; D is then added and dropped again.
void CheckTally::merge(CheckTally&& other) {
    CheckSummary& s = summary_;
    CheckSummary& o = other.summary_;
    s.features += o.features;
    s.vertices += o.vertices;
    s.movedVertices += o.movedVertices;
    s.maxDisplacement = std::max(s.maxDisplacement, o.maxDisplacement);
    s.sumDisplacement += o.sumDisplacement;
    s.mergedVertices += o.mergedVertices;
    s.outsideVertices += o.outsideVertices;
    s.refusedFeatures += o.refusedFeatures;
    s.invalidBefore += o.invalidBefore;
    for (std::size_t i = 0; i < s.byOutcome.size(); ++i) s.byOutcome[i] += o.byOutcome[i];
    for (WorstFeature& feature : o.worst) Insert(s.worst, std::move(feature), worstCount_);
}

// Callable on an expiring tally, as in std::move(tally).summary(), so that the worst features and
// their vertices are moved out instead of copied.
CheckSummary CheckTally::summary() && { return std::move(summary_); }

// Worded for one feature, for the worst list in CheckText and for "outcome" in CheckJson; a new
// wording changes the JSON values too.
QString OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Unchanged:
            return QStringLiteral("unchanged");
        case Outcome::Moved:
            return QStringLiteral("vertices move");
        case Outcome::ChangedBeyondRounding:
            return QStringLiteral("area or length changes beyond rounding");
        case Outcome::BecomesInvalid:
            return QStringLiteral("becomes invalid");
        case Outcome::Collapses:
            return QStringLiteral("collapses");
        case Outcome::OutsideDomain:
            return QStringLiteral("a vertex outside the domain");
    }
    // Reached just for a value that is no enumerator. Without a default case, compilers can warn
    // when a new outcome is not handled above.
    return {};
}

QString SummaryLine(const CheckSummary& summary) {
    const QString name = GridName(summary) + QStringLiteral(": ");
    if (summary.features == 0) return name + QStringLiteral("no features to check");
    const QString total = Counted(summary.features, "feature", "features");
    QStringList clauses;
    // The first clause carries the total, the later ones give their number alone, as in "3 of 100
    // features become invalid, 1 collapses".
    for (const Happening& happening : kHappenings) {
        const long long count = summary.count(happening.outcome);
        if (count == 0) continue;
        const char* verb = Verb(count, happening.singular, happening.plural);
        clauses << (clauses.isEmpty()
                        ? QStringLiteral("%1 of %2 %3").arg(count).arg(total, QLatin1String(verb))
                        : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(verb)));
    }
    // Three cases: nothing moves or lies outside; some features merely move, as in "2 of 10
    // features have vertices moved, none beyond rounding"; or the vertices that moved or lie
    // outside belong to features counted as OutsideDomain. In the last case no clause is added and
    // DomainClause, called as the first, gives the total.
    if (clauses.isEmpty()) {
        const long long moved = summary.count(Outcome::Moved);
        if (summary.movedVertices == 0 && summary.outsideVertices == 0) {
            // The subject is "no vertex", so the verb stays "moves" for any number of features.
            clauses << QStringLiteral("no vertex of %1 %2")
                           .arg(summary.features == 1 ? QStringLiteral("the feature") : total,
                                QLatin1String("moves"));
        } else if (moved > 0) {
            clauses << QStringLiteral("%1 of %2 %3 vertices moved, none beyond rounding")
                           .arg(moved)
                           .arg(total, QLatin1String(Verb(moved, "has", "have")));
        }
    }
    clauses << DomainClause(summary, clauses.isEmpty());
    return name + clauses.join(QStringLiteral(", "));
}

QString CheckText(const CheckSummary& summary) {
    QStringList lines;
    lines << QStringLiteral("Check of every feature:") << SummaryLine(summary);
    lines
        << QStringLiteral("Features: %1; vertices: %2").arg(summary.features).arg(summary.vertices);
    lines << QStringLiteral("Vertices moved: %1; largest displacement: %2; mean: %3")
                 .arg(summary.movedVertices)
                 .arg(NumberToText(summary.maxDisplacement),
                      NumberToText(summary.meanDisplacement()));
    lines << QStringLiteral("Consecutive vertices merged: %1").arg(summary.mergedVertices);
    lines << QStringLiteral("Vertices outside the domain: %1; features GDAL refuses: %2")
                 .arg(summary.outsideVertices)
                 .arg(summary.refusedFeatures);
    // A feature has one outcome, so the six outcome counts add up to the number of features.
    // "Invalid before" stands outside that sum: such a feature is also counted under its outcome,
    // for example as only moved.
    lines << QStringLiteral(
                 "Features with a vertex outside the domain: %1; collapsed: %2; valid before "
                 "and invalid after: %3 (invalid before: %4); area or length changed beyond "
                 "rounding: %5; only moved: %6; unchanged: %7")
                 .arg(summary.count(Outcome::OutsideDomain))
                 .arg(summary.count(Outcome::Collapses))
                 .arg(summary.count(Outcome::BecomesInvalid))
                 .arg(summary.invalidBefore)
                 .arg(summary.count(Outcome::ChangedBeyondRounding))
                 .arg(summary.count(Outcome::Moved))
                 .arg(summary.count(Outcome::Unchanged));
    if (!summary.worst.empty()) lines << QStringLiteral("Worst features:");
    for (const WorstFeature& feature : summary.worst) {
        // The place is the vertex as read, before snapping, so it can be found in the source data.
        lines << QStringLiteral("  %1, feature %2: %3, at %4, %5; largest displacement %6")
                     .arg(feature.dataset)
                     .arg(feature.featureId)
                     .arg(OutcomeText(feature.check.outcome), NumberToText(feature.check.where.x),
                          NumberToText(feature.check.where.y),
                          NumberToText(feature.check.maxDisplacement));
    }
    return lines.join(u'\n') + u'\n';
}

QJsonObject CheckJson(const CheckSummary& summary) {
    QJsonArray worst;
    for (const WorstFeature& feature : summary.worst) {
        // The kept vertices in `parts` are not written, just the place and the figures.
        worst.append(QJsonObject{
            {QStringLiteral("dataset"), feature.dataset},
            {QStringLiteral("featureId"), feature.featureId},
            {QStringLiteral("outcome"), OutcomeText(feature.check.outcome)},
            {QStringLiteral("where"), VertexObject(feature.check.where)},
            {QStringLiteral("maxDisplacement"), feature.check.maxDisplacement},
            {QStringLiteral("movedVertices"), feature.check.movedVertices},
            {QStringLiteral("refusedByGdal"), feature.check.refusedByGdal},
            {QStringLiteral("measureBefore"), feature.check.measureBefore},
            {QStringLiteral("measureAfter"), feature.check.measureAfter},
        });
    }
    // Displacements go in as numbers, not through NumberToText as in CheckText. The six outcome
    // counts add up to "features" here too, and "worst" keeps the order of the list.
    return {
        {QStringLiteral("summary"), SummaryLine(summary)},
        {QStringLiteral("grid"),
         summary.featureClass.isEmpty() ? summary.accuracyText : summary.featureClass},
        {QStringLiteral("features"), summary.features},
        {QStringLiteral("vertices"), summary.vertices},
        {QStringLiteral("movedVertices"), summary.movedVertices},
        {QStringLiteral("maxDisplacement"), summary.maxDisplacement},
        {QStringLiteral("meanDisplacement"), summary.meanDisplacement()},
        {QStringLiteral("mergedVertices"), summary.mergedVertices},
        {QStringLiteral("outsideVertices"), summary.outsideVertices},
        {QStringLiteral("refusedFeatures"), summary.refusedFeatures},
        {QStringLiteral("invalidBefore"), summary.invalidBefore},
        {QStringLiteral("outsideDomain"), summary.count(Outcome::OutsideDomain)},
        {QStringLiteral("collapsed"), summary.count(Outcome::Collapses)},
        {QStringLiteral("becomeInvalid"), summary.count(Outcome::BecomesInvalid)},
        {QStringLiteral("changedBeyondRounding"), summary.count(Outcome::ChangedBeyondRounding)},
        {QStringLiteral("onlyMoved"), summary.count(Outcome::Moved)},
        {QStringLiteral("unchanged"), summary.count(Outcome::Unchanged)},
        {QStringLiteral("worst"), worst},
    };
}

}  // namespace tarvik::check
