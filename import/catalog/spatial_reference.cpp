#include "import/catalog/spatial_reference.h"

#include <cpl_conv.h>

#include <QFile>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/file_name_bytes.h"
#include "import/catalog/catalog.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/proj_objects.h"
#include "import/catalog/sources_opened_once.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/gdal/gdal_guards.h"
#include "import/shapefile/shapefile_records.h"

namespace tarvik::catalog {
namespace {

// WKT2 keeps everything IsSame looks at, WKT1 would drop some of it.
const char* const kKeyFormat[] = {"FORMAT=WKT2_2019", nullptr};
// As gdalinfo -json writes a dataset's system.
const char* const kExportFormat[] = {"FORMAT=WKT2_2019", "MULTILINE=YES", nullptr};
// Two references to one system stay equal when one dataset stores longitude first and the other
// latitude first.
const char* const kIgnoreAxisMapping[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};

// Passing nullptr asks for the authority of the whole system, not of a part such as its datum.
// Both halves are needed: "EPSG" and "32618" give "EPSG:32618", and one without the other gives an
// empty text.
QString Authority(const OGRSpatialReference& reference) {
    const char* name = reference.GetAuthorityName(nullptr);
    const char* code = reference.GetAuthorityCode(nullptr);
    if (name == nullptr || code == nullptr) return {};
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(name), QString::fromUtf8(code));
}

// How datums without a definition are named: in shapefiles' .prj files, by
// GDAL and PROJ for a definition with an ellipsoid alone, and by EPSG.
bool IsUnknownDatumName(QString name) {
    name = name.toLower().replace(u'_', u' ');
    if (name.startsWith(QStringLiteral("d "))) name = name.mid(2);
    return name == QStringLiteral("unknown") || name.startsWith(QStringLiteral("unknown ")) ||
           name.startsWith(QStringLiteral("not specified"));
}

// The projection's own name, "UTM zone 18N", or its method's; nothing for
// a geographic system or one PROJ cannot read.
QString ProjectionName(const OGRSpatialReference& reference) {
    if (!reference.IsProjected()) return {};
    // One context for the thread: each new one opens PROJ's database again.
    thread_local const ProjContext context = QuietProjContext();
    if (!context) return {};
    const ProjObject crs = ProjObjectOf(context.get(), reference);
    if (!crs) return {};
    const ProjObject conversion(proj_crs_get_coordoperation(context.get(), crs.get()));
    if (!conversion) return {};
    const QString name = QString::fromUtf8(proj_get_name(conversion.get()));
    if (!name.isEmpty() && name.compare(QStringLiteral("unnamed"), Qt::CaseInsensitive) != 0 &&
        name.compare(QStringLiteral("unknown"), Qt::CaseInsensitive) != 0)
        return name;
    const char* method = nullptr;
    proj_coordoperation_get_method_info(context.get(), conversion.get(), &method, nullptr, nullptr);
    return method != nullptr ? QString::fromUtf8(method) : QString();
}

QString Key(const OGRSpatialReference& reference) {
    char* wkt = nullptr;
    reference.exportToWkt(&wkt, kKeyFormat);
    // GDAL allocates the WKT and the caller must release it with CPLFree; the QString below is a
    // copy, so freeing on return is fine.
    const std::unique_ptr<char, decltype(&CPLFree)> owned(wkt, &CPLFree);
    return wkt != nullptr ? QString::fromUtf8(wkt) : QString();
}

// GDAL's answer for each .prj text met, for the process's life. GDAL
// parses a shapefile's .prj and matches it against PROJ's database at every
// open; a folder of thousands of shapefiles has a handful of texts.
class KnownPrjTexts {
  public:
    // A copy of GDAL's answer for the text, or null when it was not met.
    std::unique_ptr<OGRSpatialReference> find(const QByteArray& text) {
        const std::lock_guard lock(mutex_);
        const auto found = known_.find(text);
        if (found == known_.end()) return nullptr;
        return std::unique_ptr<OGRSpatialReference>(found->second->Clone());
    }
    void keep(const QByteArray& text, const OGRSpatialReference& answer) {
        const std::lock_guard lock(mutex_);
        known_.try_emplace(text, answer.Clone());
    }

  private:
    std::mutex mutex_;
    std::unordered_map<QByteArray, std::unique_ptr<OGRSpatialReference>> known_;
};

// Never destroyed: its references would outlive PROJ's contexts at exit.
KnownPrjTexts& KnownPrjs() {
    static KnownPrjTexts* const known = new KnownPrjTexts;
    return *known;
}

// The bytes of the .prj GDAL reads first for the .shp, or nothing.
std::optional<QByteArray> PrjText(const QString& shp) {
    QFile file;
    if (!OpenFileByName(file, shp.left(shp.size() - 3) + QStringLiteral("prj")))
        return std::nullopt;
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return text;
}

}  // namespace

const OGRSpatialReference* LayerSpatialReference(GDALDataset& dataset, OGRLayer& layer) {
    SourcesOpenedOnce* const once = SourcesOpenedOnce::current();
    if (once == nullptr || DriverName(dataset) != "ESRI Shapefile") return layer.GetSpatialRef();
    if (const OGRSpatialReference* kept = once->reference(&layer)) return kept;
    const QString shp = ShapefileOfLayer(dataset, layer);
    const std::optional<QByteArray> text = shp.isEmpty() ? std::nullopt : PrjText(shp);
    if (!text) return layer.GetSpatialRef();
    if (std::unique_ptr<OGRSpatialReference> known = KnownPrjs().find(*text))
        return once->keep(&layer, std::move(known));
    // Only an answer reached without a word from GDAL or a guard is the
    // text's alone.
    const GUInt32 errorsBefore = CPLGetErrorCounter();
    const unsigned refusalsBefore = ProjFileRefusalCount();
    const OGRSpatialReference* answer = layer.GetSpatialRef();
    if (answer != nullptr && CPLGetErrorCounter() == errorsBefore &&
        ProjFileRefusalCount() == refusalsBefore)
        KnownPrjs().keep(*text, *answer);
    return answer;
}

bool HasUnknownDatum(const OGRSpatialReference& reference) {
    const char* datum = reference.GetAttrValue("DATUM");
    return datum != nullptr && IsUnknownDatumName(QString::fromUtf8(datum));
}

QString SpatialReferenceName(const OGRSpatialReference& reference) {
    const QString name = QString::fromUtf8(reference.GetName());
    if (!HasUnknownDatum(reference)) return name;
    // GDAL names such a system after the ellipsoid's usual datum; it is not
    // that system.
    QString what = ProjectionName(reference);
    if (what.isEmpty()) {
        what = reference.IsGeographic() ? QStringLiteral("Longitude and latitude") : name;
    }
    const char* ellipsoid = reference.GetAttrValue("SPHEROID");
    if (ellipsoid == nullptr) return what + QStringLiteral(" on an unknown datum");
    return QStringLiteral("%1 on an unknown datum (ellipsoid %2)")
        .arg(what, QString::fromUtf8(ellipsoid));
}

std::optional<CoordinateSystem> DescribeSpatialReference(const OGRSpatialReference* reference) {
    if (reference == nullptr || reference->IsEmpty()) return std::nullopt;
    // Identifying an authority may fail quietly; that is no read error.
    GdalErrorCapture quiet;
    CoordinateSystem system;
    system.name = SpatialReferenceName(*reference);
    system.authority = Authority(*reference);
    if (system.authority.isEmpty()) {
        OGRSpatialReference identified(*reference);
        if (identified.AutoIdentifyEPSG() == OGRERR_NONE) system.authority = Authority(identified);
    }
    const char* unit = nullptr;
    if (reference->IsGeographic()) {
        system.radiansPerUnit = reference->GetAngularUnits(&unit);
    } else {
        reference->GetLinearUnits(&unit);
    }
    system.unit = unit != nullptr ? QString::fromUtf8(unit) : QString();
    system.key = Key(*reference);
    return system;
}

std::optional<OGRSpatialReference> SpatialReferenceFromKey(const QString& key) {
    GdalErrorCapture quiet;
    OGRSpatialReference reference;
    if (key.isEmpty() || reference.importFromWkt(key.toUtf8().constData()) != OGRERR_NONE)
        return std::nullopt;
    return reference;
}

std::optional<SystemDefinitionTexts> ExportSystemDefinition(const QString& key) {
    const std::optional<OGRSpatialReference> reference = SpatialReferenceFromKey(key);
    if (!reference) return std::nullopt;
    GdalErrorCapture quiet;
    char* wkt = nullptr;
    char* projJson = nullptr;
    const OGRErr wktError = reference->exportToWkt(&wkt, kExportFormat);
    const OGRErr projJsonError = reference->exportToPROJJSON(&projJson, nullptr);
    const std::unique_ptr<char, decltype(&CPLFree)> ownedWkt(wkt, &CPLFree);
    const std::unique_ptr<char, decltype(&CPLFree)> ownedProjJson(projJson, &CPLFree);
    if (wktError != OGRERR_NONE || projJsonError != OGRERR_NONE || wkt == nullptr ||
        projJson == nullptr) {
        return std::nullopt;
    }
    return SystemDefinitionTexts{QString::fromUtf8(wkt), QByteArray(projJson)};
}

bool SameCoordinateSystem(const QString& key, const QString& otherKey) {
    GdalErrorCapture quiet;
    const std::optional<OGRSpatialReference> one = SpatialReferenceFromKey(key);
    const std::optional<OGRSpatialReference> other = SpatialReferenceFromKey(otherKey);
    // When either key cannot be parsed the texts decide: two empty keys count as the same system,
    // an empty and a readable one do not.
    if (!one || !other) return key == otherKey;
    return SameSpatialReference(*one, *other);
}

bool SameSpatialReference(const OGRSpatialReference& one, const OGRSpatialReference& other) {
    return one.IsSame(&other, kIgnoreAxisMapping);
}

}  // namespace tarvik::catalog
