#include "image_memory.h"

namespace zor::host {
namespace {

struct Mapping {
    void *base;
    std::size_t length;
};

void Unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    zor::posix::UnmapLargePages(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

QImage MakeWindowImage(QSize size, QImage::Format format)
{
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage(size, format);
    // Four bytes a pixel, so every row starts aligned as QImage wants.
    auto bytesPerLine = static_cast<std::size_t>(size.width()) * 4;
    std::size_t span = LargePageSpan(bytesPerLine * static_cast<std::size_t>(size.height()));
    void *base = span == 0 ? nullptr : zor::posix::MapLargePages(span);
    if (base == nullptr)
        return QImage(size, format);
    auto *mapping = new Mapping{base, span};
    QImage image(static_cast<uchar *>(base), size.width(), size.height(), static_cast<qsizetype>(bytesPerLine), format,
                 Unmap, mapping);
    if (image.isNull()) {
        Unmap(mapping);
        return QImage(size, format);
    }
    return image;
}

} // namespace zor::host
