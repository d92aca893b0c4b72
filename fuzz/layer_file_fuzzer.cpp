// The layer-file readers take whatever bytes a .lyrx or .qlr file holds:
// they must give a name or nothing, never crash or hang.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "import/catalog/layer_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray document =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto& name :
         {tarvik::catalog::LyrxLayerName(document), tarvik::catalog::QlrLayerName(document)}) {
        if (name && name->trimmed().isEmpty()) std::abort();  // an empty name is no name
    }
    return 0;
}
