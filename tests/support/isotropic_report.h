#pragma once

// The report of one analysis with an isotropic buffer, line for line, built
// once for the report's composition, the window and the command line.

#include <QString>

namespace tarvik::testing {

// Each figure as the report writes it.
struct IsotropicReportFigures {
    const char* sources;
    const char *minX, *maxX, *minY, *maxY;  // the extent with the buffer added
    const char* buffer;                     // as typed
    const char *domainMinX, *domainMaxX, *domainMinY, *domainMaxY;
    const char* precision;
    const char* accuracy;
};

// No dataset; X 0 to 1000 and Y 0 to 500, a buffer of 10, accuracy 0.001.
inline constexpr IsotropicReportFigures kTypedExtentReport = {
    .sources = "Unknown",
    .minX = "-10",
    .maxX = "1010",
    .minY = "-10",
    .maxY = "510",
    .buffer = "10",
    .domainMinX = "-1073241.824",
    .domainMaxX = "1074241.824",
    .domainMinY = "-1073491.824",
    .domainMaxY = "1073991.824",
    .precision = "1000",
    .accuracy = "0.001",
};

// Nineteen lines, each ended by CR LF.
inline QString IsotropicReport(const IsotropicReportFigures& figures) {
    const auto text = [](const char* figure) { return QString::fromUtf8(figure); };
    const QString lines[] = {
        u"Domain analysis on:  "_qs + text(figures.sources),
        QString(),
        u"Extent:"_qs,
        u"  Min X: "_qs + text(figures.minX),
        u"  Max X: "_qs + text(figures.maxX),
        u"  Min Y: "_qs + text(figures.minY),
        u"  Max Y: "_qs + text(figures.maxY),
        QString(),
        u"Isotropic Buffer: "_qs + text(figures.buffer),
        QString(),
        u"Domain: "_qs,
        u"  Min X: "_qs + text(figures.domainMinX),
        u"  Max X: "_qs + text(figures.domainMaxX),
        u"  Min Y: "_qs + text(figures.domainMinY),
        u"  Max Y: "_qs + text(figures.domainMaxY),
        QString(),
        u"Precision: "_qs + text(figures.precision) + u" for the provided Accuracy of "_qs +
            text(figures.accuracy),
        QString(),
        QString(),
    };
    QString report;
    for (const QString& line : lines) report += line + u"\r\n"_qs;
    return report;
}

}  // namespace tarvik::testing
