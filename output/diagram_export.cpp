/*
 * Draws rectangles into PNG or SVG bytes in memory and then saves them in one step. Both encoders
 * paint through PaintExtentPicture at the same size, so the formats show the same picture. The
 * failures checked here go through RaiseFileError, which throws, so a failed encoding leaves the
 * target file untouched.
 */
#include "diagram_export.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "analysis/failure.h"
#include "analysis/window_units.h"
#include "extent_picture.h"

namespace tarvik {
namespace {

[[noreturn]] void RaiseFileError(const QString& fileName, const QString& reason) {
    // Both values go into one arg() call, so a "%2" within the file name is not taken for the
    // reason's place.
    throw Failure(failure_number::kFileError,
                  QStringLiteral("The diagram could not be saved to \"%1\": %2.")
                      .arg(QDir::toNativeSeparators(fileName), reason));
}

QByteArray PngBytes(const std::vector<DiagramRect>& rects, const QString& fileName) {
    QImage image(kPictureSidePx, kPictureSidePx, QImage::Format_RGB32);
    {
        // The painter must be gone before the image is encoded. A new QImage holds undefined
        // pixels, which PaintExtentPicture paints over with white.
        QPainter painter(&image);
        PaintExtentPicture(painter, rects);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) RaiseFileError(fileName, writer.errorString());
    return buffer.data();
}

QByteArray SvgBytes(const std::vector<DiagramRect>& rects) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kPictureSidePx, kPictureSidePx));
    generator.setViewBox(QRect(0, 0, kPictureSidePx, kPictureSidePx));
    // The size on paper is the size on a screen of the window's 96 DPI.
    generator.setResolution(96);
    generator.setTitle(QStringLiteral("Extent in the domain"));
    {
        // QSvgGenerator completes its document when painting ends, so the buffer is read only
        // after this scope.
        QPainter painter(&generator);
        PaintExtentPicture(painter, rects);
    }
    return buffer.data();
}

}  // namespace

void ExportDiagram(const QString& fileName, const std::vector<DiagramRect>& rects) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    QByteArray bytes;
    if (suffix == QLatin1String("png")) {
        bytes = PngBytes(rects, fileName);
    } else if (suffix == QLatin1String("svg")) {
        bytes = SvgBytes(rects);
    } else {
        RaiseFileError(fileName, QStringLiteral("the name must end in .png or .svg"));
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) RaiseFileError(fileName, file.errorString());
    // commit() is reached only after a full write. Without it, QSaveFile drops its temporary file
    // and an existing target stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        RaiseFileError(fileName, file.errorString());
    }
}

}  // namespace tarvik
