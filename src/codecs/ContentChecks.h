#pragma once
// The content checks of the classes that claim files by what they hold rather than by their
// extension. Each reads from the stream's current position and puts the position back.

class QByteArray;
class QIODevice;

namespace vantoric {

bool AcceptsRlaContent(QIODevice& stream);        // Wavefront RLA
bool AcceptsSgiContent(QIODevice& stream);        // SGI image
bool AcceptsPsdContent(QIODevice& stream);        // Photoshop document
bool AcceptsPortableMapContent(QIODevice& stream);// Netpbm PBM/PGM/PPM
bool AcceptsAutodeskContent(QIODevice& stream);   // Autodesk Animator CEL/PIC
bool AcceptsCutContent(QIODevice& stream);        // Dr. Halo: never, the extension decides
bool AcceptsPspContent(QIODevice& stream);        // Paint Shop Pro

// The signatures of the formats chosen by extension (TFileFormatList::SignatureTest): whether a file's
// first bytes begin as that format's files do. Tried only after the extension's reader refused a file.
bool HasBitmapSignature(const QByteArray& head);    // "BM" and a known info header size
bool HasIconSignature(const QByteArray& head);      // icon directory of type 1
bool HasCursorSignature(const QByteArray& head);    // icon directory of type 2
bool HasMetafileSignature(const QByteArray& head);  // placeable, plain or enhanced metafile header
bool HasJpegSignature(const QByteArray& head);      // SOI and a marker
bool HasPngSignature(const QByteArray& head);
bool HasPcxSignature(const QByteArray& head);       // manufacturer 10, known version, RLE, depth
bool HasDcxSignature(const QByteArray& head);
bool HasTiffSignature(const QByteArray& head);      // "II*\0" or "MM\0*"
bool HasGifSignature(const QByteArray& head);
bool HasSlideSignature(const QByteArray& head);
bool HasEpsSignature(const QByteArray& head);       // "%!PS-Adobe" or the DOS EPS binary header
bool HasAniSignature(const QByteArray& head);       // RIFF ACON
bool HasAviSignature(const QByteArray& head);       // RIFF AVI
bool HasCifSignature(const QByteArray& head);       // "CPIX"

}  // namespace vantoric
