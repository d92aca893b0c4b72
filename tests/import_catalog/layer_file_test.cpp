// The layer text of layer files, parsed from their bytes.

#include "import/catalog/layer_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

// Selects the parser in ParsesDocument: LyrxLayerName for JSON, QlrLayerName for XML.
enum class Format { Lyrx, Qlr };

// An empty layerName means that the parser must find no name, as opposed to finding an empty one.
struct LayerNameCase {
    const char* name;
    Format format;
    const char* document;
    std::optional<QString> layerName;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const LayerNameCase& c, std::ostream* out) { *out << c.name; }

const LayerNameCase kCases[] = {
    {"LyrxFirstOfTwoDefinitions", Format::Lyrx,
     R"({"layerDefinitions": [{"name": "Roads"}, {"name": "Rails"}]})", u"Roads"_qs},
    {"LyrxUnicodeName", Format::Lyrx, R"({"layerDefinitions": [{"name": "Stra\u00dfen"}]})",
     QStringLiteral("Stra\u00dfen")},
    {"LyrxNoDefinitions", Format::Lyrx, R"({"layerDefinitions": []})", std::nullopt},
    {"LyrxNameNotText", Format::Lyrx, R"({"layerDefinitions": [{"name": 5}]})", std::nullopt},
    {"LyrxEmptyName", Format::Lyrx, R"({"layerDefinitions": [{"name": ""}]})", std::nullopt},
    {"LyrxTopLevelArray", Format::Lyrx, R"([{"layerDefinitions": [{"name": "x"}]}])", std::nullopt},
    {"LyrxCutOff", Format::Lyrx, R"({"layerDefinitions": [{"name": "Roads")", std::nullopt},
    {"QlrFirstOfTwoMapLayers", Format::Qlr,
     "<qlr><maplayers><maplayer><layername>Parcels</layername></maplayer>"
     "<maplayer><layername>Roads</layername></maplayer></maplayers></qlr>",
     u"Parcels"_qs},
    {"QlrOnlyDirectChildCounts", Format::Qlr,
     "<qlr><maplayer><renderer><layername>Deep</layername></renderer>"
     "<layername>Direct</layername></maplayer></qlr>",
     u"Direct"_qs},
    {"QlrEntityDecoded", Format::Qlr,
     "<qlr><maplayer><layername>Roads &amp; rails</layername></maplayer></qlr>",
     u"Roads & rails"_qs},
    {"QlrFirstMapLayerUnnamed", Format::Qlr,
     "<qlr><maplayer><id>a</id></maplayer><maplayer><layername>Later</layername></maplayer></qlr>",
     std::nullopt},
    {"QlrLayerNameOutsideMapLayer", Format::Qlr,
     "<qlr><layer-tree-layer><layername>Tree</layername></layer-tree-layer></qlr>", std::nullopt},
    {"QlrCutOff", Format::Qlr, "<qlr><maplayer><layername>Parc", std::nullopt},
};

class LayerNameTest : public ::testing::TestWithParam<LayerNameCase> {};

// A single body serves both formats; the parsers take bytes, so no file is written.
TEST_P(LayerNameTest, ParsesDocument) {
    const LayerNameCase& c = GetParam();
    const QByteArray document(c.document);
    // Both parsers return an optional, so a missing name is compared directly with std::nullopt
    // and malformed input is expected not to throw.
    const std::optional<QString> name =
        c.format == Format::Lyrx ? LyrxLayerName(document) : QlrLayerName(document);
    EXPECT_EQ(name, c.layerName);
}

// The generator turns the case name into the test's suffix; GoogleTest wants such names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, LayerNameTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
