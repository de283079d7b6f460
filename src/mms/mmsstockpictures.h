#pragma once

#include <QPixmap>
#include <QSize>

// The result screen's two stock pictures, drawn rather than shipped: the
// placeholder (a hand pointing at the file button: choose a file for the MMS)
// and the video picture (a clapperboard marked as a 3GP video file).
namespace MmsStockPictures {
QPixmap placeholder(QSize size);
QPixmap video(QSize size);
} // namespace MmsStockPictures
