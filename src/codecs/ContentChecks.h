#pragma once
// The content checks of the classes that claim files by what they hold rather than by their
// extension. Each reads from the stream's current position and puts the position back.

class QIODevice;

namespace vantoric {

bool AcceptsRlaContent(QIODevice& stream);        // Wavefront RLA
bool AcceptsSgiContent(QIODevice& stream);        // SGI image
bool AcceptsPsdContent(QIODevice& stream);        // Photoshop document
bool AcceptsPortableMapContent(QIODevice& stream);// Netpbm PBM/PGM/PPM
bool AcceptsAutodeskContent(QIODevice& stream);   // Autodesk Animator CEL/PIC
bool AcceptsCutContent(QIODevice& stream);        // Dr. Halo: never, the extension decides
bool AcceptsPspContent(QIODevice& stream);        // Paint Shop Pro

}  // namespace vantoric
