/*
 * Reads the coordinate grid of a geodatabase feature class, its origins, scales and tolerances,
 * out of the XML definition the driver returns. A catalog path is opened and checked to be one
 * layer, the definition is fetched by SQL, and the XML is reduced to a map of names and texts from
 * which each axis is built. X and Y are required, Z and M optional. Lower steps answer a missing
 * grid with an empty optional; only the entry point taking a path turns that into an error.
 */
#include "import/catalog/feature_class_grid.h"

#include <QXmlStreamReader>
#include <map>

#include "import/catalog/catalog_failure.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/gdal_open.h"

namespace tarvik::catalog {
namespace {

// The elements of a definition's <SpatialReference>, by name.
std::map<QString, QString> SpatialReferenceElements(const QString& xml) {
    std::map<QString, QString> elements;
    QXmlStreamReader reader(xml);
    int depth = 0;  // inside <SpatialReference>: 1 for its own children
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth > 0) {
                ++depth;
                // In C++17 the right side runs first, so the name is taken from the end tag, which
                // matches the start tag. Should a second <SpatialReference> follow, its values
                // replace those of the same name.
                if (depth == 2) elements[reader.name().toString()] = reader.readElementText();
                // The end tag is already consumed and the loop will not see it, so depth goes back
                // from 2 to 1 here.
                if (reader.isEndElement()) --depth;  // readElementText ends on it
            } else if (reader.name() == u"SpatialReference") {
                depth = 1;
            }
        } else if (reader.isEndElement() && depth > 0) {
            --depth;
        }
    }
    return elements;
}

std::optional<double> Number(const std::map<QString, QString>& elements, const char* name) {
    const auto found = elements.find(QLatin1String(name));
    if (found == elements.end()) return std::nullopt;
    bool ok = false;
    const double value = found->second.toDouble(&ok);
    // Text that is not a number counts the same as a missing element.
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<check::AxisGrid> AxisOf(const std::map<QString, QString>& elements,
                                      const char* origin, const char* scale,
                                      const char* tolerance) {
    const std::optional<double> o = Number(elements, origin);
    const std::optional<double> s = Number(elements, scale);
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!o || !s || !(*s > 0)) return std::nullopt;
    // A missing tolerance becomes 0 and does not cost the axis its grid.
    return check::AxisGrid{*o, *s, Number(elements, tolerance).value_or(0)};
}

}  // namespace

std::optional<check::CheckGrid> GridOfDefinition(const QString& xml) {
    const std::map<QString, QString> elements = SpatialReferenceElements(xml);
    const std::optional<check::AxisGrid> x = AxisOf(elements, "XOrigin", "XYScale", "XYTolerance");
    const std::optional<check::AxisGrid> y = AxisOf(elements, "YOrigin", "XYScale", "XYTolerance");
    if (!x || !y) return std::nullopt;
    check::CheckGrid grid;
    grid.x = *x;
    grid.y = *y;
    // Z and M stay empty when the definition lacks their origin or a positive scale.
    grid.z = AxisOf(elements, "ZOrigin", "ZScale", "ZTolerance");
    grid.m = AxisOf(elements, "MOrigin", "MScale", "MTolerance");
    const auto high = elements.find(QStringLiteral("HighPrecision"));
    grid.highPrecision = high != elements.end() && high->second == u"true";
    return grid;
}

std::optional<check::CheckGrid> GridOfFeatureClass(GDALDataset& dataset, const QString& name) {
    const QByteArray sql = "GetLayerDefinition " + name.toUtf8();
    OGRLayer* result = dataset.ExecuteSQL(sql.constData(), nullptr, nullptr);
    QString xml;
    if (result != nullptr) {
        // The feature lives only inside this block, so it is gone before the result set it came
        // from is released.
        if (OGRFeatureUniquePtr feature{result->GetNextFeature()}) {
            xml = QString::fromUtf8(feature->GetFieldAsString(0));
        }
        dataset.ReleaseResultSet(result);
    }
    // Without a result the XML is empty, no origin is found, and the caller gets no grid.
    std::optional<check::CheckGrid> grid = GridOfDefinition(xml);
    if (grid) grid->featureClass = name;
    return grid;
}

check::CheckGrid ReadFeatureClassGrid(const QString& catalogPath) {
    const SourceItem parts = SplitCatalogPath(catalogPath);
    // The code after each call counts on this not returning: `grid` is dereferenced below with no
    // other check.
    const auto refuse = [&](const QString& why) { RaiseCannotRead(catalogPath, why); };
    // Settled from the path's text, before anything is opened.
    if (parts.item.isEmpty() ||
        !parts.source.endsWith(QStringLiteral(".gdb"), Qt::CaseInsensitive)) {
        refuse(QStringLiteral("it is no feature class of a file geodatabase"));
    }
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    // The name may also belong to a feature dataset, which has no grid of its own to ask for.
    if (target.scope != CatalogTarget::Scope::Layer || target.layers.size() != 1 ||
        DriverName(*target.dataset) != "OpenFileGDB") {
        refuse(QStringLiteral("it is no feature class of a file geodatabase"));
    }
    const QString name = LayerName(*target.layers.front());
    std::optional<check::CheckGrid> grid = GridOfFeatureClass(*target.dataset, name);
    if (!grid) {
        // GDAL's own message, if there is one, tells the user more than the general text.
        refuse(capture.failed() ? capture.message()
                                : QStringLiteral("its definition gives no grid"));
    }
    grid->featureClass = name;
    return *grid;
}

}  // namespace tarvik::catalog
