#pragma once

#include <QString>

namespace tarvik {

// Every line the program composes ends with CR LF.
inline const QString kLineEnd = QStringLiteral("\r\n");

// The sections of the analysis report, each ending with its empty line.
QString ReportHeader(const QString& sources);
QString ReportExtentSection(double minX, double maxX, double minY, double maxY);
QString ReportIsotropicSection(const QString& bufferText);
QString ReportAnisotropicSection(const QString& north, const QString& east, const QString& south,
                                 const QString& west);
QString ReportDomainSection(const QString& minX, const QString& maxX, const QString& minY,
                            const QString& maxY);
QString ReportPrecisionSection(double precision, double accuracy);

}  // namespace tarvik
