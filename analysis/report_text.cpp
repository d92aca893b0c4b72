/*
 * Builds the report's sections as separate strings that can be appended one after another, because
 * each ends with its own blank line. Doubles go through NumberToText, so a value that is not
 * finite raises a Failure, while values passed as text are inserted exactly as given.
 */
#include "report_text.h"

#include "number_text.h"

namespace tarvik {

QString ReportHeader(const QString& sources) {
    return QStringLiteral("Domain analysis on:  ") + sources + kLineEnd + kLineEnd;
}

// Takes both X bounds before both Y bounds; four doubles in another order would still compile.
QString ReportExtentSection(double minX, double maxX, double minY, double maxY) {
    return QStringLiteral("Extent:") + kLineEnd + QStringLiteral("  Min X: ") + NumberToText(minX) +
           kLineEnd + QStringLiteral("  Max X: ") + NumberToText(maxX) + kLineEnd +
           QStringLiteral("  Min Y: ") + NumberToText(minY) + kLineEnd +
           QStringLiteral("  Max Y: ") + NumberToText(maxY) + kLineEnd + kLineEnd;
}

QString ReportIsotropicSection(const QString& bufferText) {
    return QStringLiteral("Isotropic Buffer: ") + bufferText + kLineEnd + kLineEnd;
}

// Sides run clockwise from north, both in the parameters and in the lines written.
QString ReportAnisotropicSection(const QString& north, const QString& east, const QString& south,
                                 const QString& west) {
    return QStringLiteral("Anisotropic Buffer: ") + kLineEnd + QStringLiteral("  North: ") + north +
           kLineEnd + QStringLiteral("  East: ") + east + kLineEnd + QStringLiteral("  South: ") +
           south + kLineEnd + QStringLiteral("  West: ") + west + kLineEnd + kLineEnd;
}

QString ReportDomainSection(const QString& minX, const QString& maxX, const QString& minY,
                            const QString& maxY) {
    return QStringLiteral("Domain: ") + kLineEnd + QStringLiteral("  Min X: ") + minX + kLineEnd +
           QStringLiteral("  Max X: ") + maxX + kLineEnd + QStringLiteral("  Min Y: ") + minY +
           kLineEnd + QStringLiteral("  Max Y: ") + maxY + kLineEnd + kLineEnd;
}

// Precision 1000 and accuracy 0.001 give "Precision: 1000 for the provided Accuracy of 0.001". The
// third line end leaves two blank lines after it, where the other sections leave one.
QString ReportPrecisionSection(double precision, double accuracy) {
    return QStringLiteral("Precision: ") + NumberToText(precision) +
           QStringLiteral(" for the provided Accuracy of ") + NumberToText(accuracy) + kLineEnd +
           kLineEnd + kLineEnd;
}

}  // namespace tarvik
