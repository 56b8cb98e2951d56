#pragma once
// vantoric-cli converting a raw grey or pixel map to JPEG on its own, before it loads Qt and the
// commands: loading them costs more than a third of such a conversion (Qt's libraries alone map some
// sixty shared objects), and scripts convert maps one file per run. Nothing here uses Qt.
//
// It takes `convert SRC DST [--jpeg-quality N] [--jpeg-progressive[=0|1]] [--jpeg-optimize-huffman[=0|1]]`
// where SRC is a .ppm, .pgm or .pbm holding a whole raw map (P5 or P6) of samples up to 255 under a
// plain header (the magic number on a line of its own, the numbers in decimal between white space, no
// comments), DST is a .jpg, and the pixel limit is the default one (no limit in the settings, none on
// the command line). The file it writes is the one `convert` writes, byte for byte: the same encoder
// (codecs/JpegEncoder.h), with the same settings, renamed into place with the same permissions.

namespace vantoric::cli {

// Returns true when argv asked for such a conversion and it was written. Returns false, having left no
// file behind, for anything else and for every failure, so that the commands do the work and report
// whatever is wrong (a cut file, a full disk, a missing folder) as they always have.
bool QuickConvert(int argc, char** argv);

}  // namespace vantoric::cli
