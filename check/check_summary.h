#pragma once

// The figures of a check over every feature of the data, and the texts
// made from them: the one-line summary for the output panel, the lines the
// command line adds after the report, and the JSON object.

#include <QJsonObject>
#include <QString>
#include <array>
#include <vector>

#include "check/feature_check.h"

namespace tarvik::check {

struct WorstFeature {
    QString dataset;  // the catalog path as picked
    long long featureId = 0;
    FeatureCheck check;  // with its vertices
};

struct CheckSummary {
    QString accuracyText;  // of the grid checked against (see CheckGrid)
    QString featureClass;
    long long features = 0;
    long long vertices = 0;
    long long movedVertices = 0;
    double maxDisplacement = 0;
    double sumDisplacement = 0;
    long long mergedVertices = 0;
    long long outsideVertices = 0;
    long long refusedFeatures = 0;            // ogr2ogr would abort on them
    long long invalidBefore = 0;              // already invalid as read
    std::array<long long, 6> byOutcome = {};  // features, by Outcome
    std::vector<WorstFeature> worst;          // the worst first

    long long count(Outcome outcome) const { return byOutcome[static_cast<std::size_t>(outcome)]; }
    double meanDisplacement() const;  // over the moved vertices
    bool anyOutside() const { return count(Outcome::OutsideDomain) > 0; }
};

// Adds features one at a time, keeping the worst `worstCount`; one per
// thread, merged at the end.
class CheckTally {
  public:
    CheckTally(const CheckGrid& grid, int worstCount);
    // Whether the feature would enter the worst list, so that its vertices
    // are worth keeping: check once without them, and again with them when
    // this says so.
    bool wouldKeep(const FeatureCheck& check) const;
    void add(const QString& dataset, long long featureId, FeatureCheck&& check);
    void merge(CheckTally&& other);
    CheckSummary summary() &&;

  private:
    CheckSummary summary_;
    int worstCount_;
};

// "At 0.001: 3 of 100 features become invalid, 1 collapses, every vertex
// inside the domain"; "On the grid of roads: ..." for an existing class.
QString SummaryLine(const CheckSummary& summary);
// Lines for the command line's text output, after the report.
QString CheckText(const CheckSummary& summary);
QJsonObject CheckJson(const CheckSummary& summary);
// "outside the domain", "collapses", ...
QString OutcomeText(Outcome outcome);

}  // namespace tarvik::check
