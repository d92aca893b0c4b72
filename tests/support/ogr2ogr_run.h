/*
 * Runs a conversion in a separate process, then reads a number back from its result through GDAL's
 * C API. The same option string serves ParseOptions, which splits it for comparison, and
 * RunOgr2ogr, which passes it on. DefinitionValue opens the written target, so the run must have
 * finished and GDAL's drivers must be registered by then.
 */
#pragma once

// The copied layer options given to the real ogr2ogr, and what the written
// file geodatabase says of its layer.

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace tarvik::testing {

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;
struct FeatureDestroyer {
    void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;
struct GeometryDestroyer {
    void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using Geometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryDestroyer>;

// The copied options as name and value.
inline std::map<QString, QString> ParseOptions(const QString& options) {
    std::map<QString, QString> parsed;
    const QStringList words = options.split(QLatin1Char(' '));
    // Words go in pairs: "-lco A=1 -lco B=2" gives A to 1 and B to 2. An empty string is a single
    // word, so the map stays empty.
    for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
        EXPECT_EQ(words[i], QStringLiteral("-lco")) << options.toStdString();
        const qsizetype equals = words[i + 1].indexOf(QLatin1Char('='));
        // Splits at the first equals sign, so a value may hold more of them; a repeated name keeps
        // its last value.
        parsed[words[i + 1].left(equals)] = words[i + 1].mid(equals + 1);
    }
    return parsed;
}

struct Ogr2ogrRun {
    bool finished = false;
    int exitCode = -1;
    std::string errors;
};

// ogr2ogr -f OpenFileGDB target source, with the options' words.
inline Ogr2ogrRun RunOgr2ogr(const QString& target, const QString& source, const QString& options) {
    QProcess ogr2ogr;
    ogr2ogr.start(QStringLiteral("ogr2ogr"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("OpenFileGDB"), target, source} +
                      options.split(QLatin1Char(' ')));
    Ogr2ogrRun run;
    // Also false when the program could not be started, not only after 20 seconds.
    run.finished = ogr2ogr.waitForFinished(20000);
    if (!run.finished) ogr2ogr.kill();
    run.exitCode = ogr2ogr.exitCode();
    run.errors = ogr2ogr.readAllStandardError().toStdString();
    return run;
}

// One element of the layer's definition as the written geodatabase holds it.
inline double DefinitionValue(const QString& gdb, const char* layer, const char* element) {
    Dataset dataset(GDALOpenEx(gdb.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                               nullptr, nullptr));
    // NAN equals nothing, itself included, so a failed read cannot pass an equality check.
    if (!dataset) return NAN;
    const std::string sql = std::string("GetLayerDefinition ") + layer;
    OGRLayerH result = GDALDatasetExecuteSQL(dataset.get(), sql.c_str(), nullptr, nullptr);
    if (!result) return NAN;
    QString xml;
    // The feature lives only inside this if, so it is destroyed before its result set is released;
    // the text is copied out first.
    if (Feature feature{OGR_L_GetNextFeature(result)}) {
        xml = QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 0));
    }
    GDALDatasetReleaseResultSet(dataset.get(), result);
    const QRegularExpression pattern(
        QStringLiteral("<%1>([^<]+)</%1>").arg(QLatin1String(element)));
    const QRegularExpressionMatch match = pattern.match(xml);
    // The first matching element counts; text that is not a number becomes 0, not NAN.
    return match.hasMatch() ? match.captured(1).toDouble() : NAN;
}

}  // namespace tarvik::testing
