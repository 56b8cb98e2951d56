#pragma once
// libjpeg's error manager for the encoder and the decoder.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vantoric::jpeg {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps back to the
// step that called into the library. Every step is a function of its own that sets the return point
// first and keeps nothing with a destructor on its frame, so the jump skips no C++ clean-up; the owning
// objects live in the caller, which is not unwound by the jump. Warnings and trace messages are kept
// in `message` instead of printed; num_warnings counts them.
struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg sees a jpeg_error_mgr*
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

inline void OutputMessage(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
}

inline void InstallErrorManager(j_common_ptr cinfo, ErrorManager& err)
{
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    err.message[0] = 0;
}

}  // namespace vantoric::jpeg
