// Memory for window images.
#pragma once

#include "src/platform/posix/large_pages.h"

#include <QImage>
#include <QSize>

#include <cstddef>

namespace zor::host {

using zor::posix::kLargePage;
using zor::posix::LargePageSpan;

// An image for a window, of the given size and format. A large 32-bit one
// lives in memory of its own, aligned to large pages and advised to the kernel
// as such: the first paint of a maximized window then faults in a few pages
// instead of hundreds, each of them dear on a virtual machine. Small images,
// other formats, and a kernel that declines get ordinary memory. The contents
// are undefined until painted.
QImage MakeWindowImage(QSize size, QImage::Format format);

} // namespace zor::host
