#include "cli/QuickConvert.h"

#include "codecs/JpegEncoder.h"
#include "platform/DefaultLimits.h"
#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantoric::cli {

namespace {

// Whether text is lower, ignoring the case of ASCII letters.
bool EqualNoCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
            return false;
    return true;
}

// The extension of the file's name: what follows its last dot, when something comes before that dot.
std::string_view Extension(std::string_view path)
{
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

struct Request {
    const char* source = nullptr;
    const char* target = nullptr;
    jpeg::EncoderSettings settings;
};

// A quality as the command takes it: 1 to 100, written plainly.
std::optional<int> Quality(std::string_view text)
{
    if (text.empty() || text.size() > 3 || text[0] < '1' || text[0] > '9')
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value <= 100 ? std::optional<int>(value) : std::nullopt;
}

std::optional<Request> Parse(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[1], "convert") != 0)
        return std::nullopt;
    Request request;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            files.push_back(argv[i]);
            continue;
        }
        if (!arg.starts_with("--"))
            return std::nullopt;
        arg.remove_prefix(2);
        std::optional<std::string_view> value;
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (arg == "jpeg-quality") {
            if (!value && i + 1 < argc)
                value = argv[++i];
            const std::optional<int> quality = value ? Quality(*value) : std::nullopt;
            if (!quality)
                return std::nullopt;
            request.settings.quality = *quality;
        } else if (arg == "jpeg-progressive" || arg == "jpeg-optimize-huffman") {
            if (value && *value != "0" && *value != "1")
                return std::nullopt;
            (arg == "jpeg-progressive" ? request.settings.progressive : request.settings.optimizeHuffman) =
                !value || *value == "1";
        } else {
            return std::nullopt;
        }
    }
    if (files.size() != 2)
        return std::nullopt;
    const std::string_view from = Extension(files[0]);
    if (!EqualNoCase(from, "ppm") && !EqualNoCase(from, "pgm") && !EqualNoCase(from, "pbm"))
        return std::nullopt;
    if (!EqualNoCase(Extension(files[1]), "jpg"))
        return std::nullopt;
    request.source = files[0];
    request.target = files[1];
    return request;
}

// The pixel limit when it is the default one, as far as can be told without reading the settings
// through Qt: a settings file that mentions the limit, or might (a name spelt with escapes), or cannot
// be read, leaves the answer to the commands.
std::optional<int64_t> DefaultPixelLimit()
{
    std::string path;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        path = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        path = std::string(home) + "/.config";
    } else {
        return std::nullopt;
    }
    path += "/vantoric/registry.json";
    const Fd settings(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (settings.Get() < 0)
        return errno == ENOENT ? std::optional<int64_t>(kDefaultMaxMegapixels * 1000000) : std::nullopt;
    std::string text;
    char block[16384];
    ssize_t n;
    while ((n = ::read(settings.Get(), block, sizeof block)) > 0 && text.size() < (size_t(1) << 20))
        text.append(block, size_t(n));
    if (n != 0)
        return std::nullopt;  // a read error, or a file too large to be the usual settings
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text.find("megapixels") != std::string::npos || text.find("\\u") != std::string::npos)
        return std::nullopt;
    return kDefaultMaxMegapixels * 1000000;
}

// The header of a raw map written the plain way (see QuickConvert.h).
struct MapHeader {
    bool grey = false;
    int64_t width = 0, height = 0;
    size_t dataOffset = 0;
};

std::optional<MapHeader> PlainHeader(const unsigned char* p, size_t size)
{
    if (size < 3 || p[0] != 'P' || (p[1] != '5' && p[1] != '6') || p[2] != '\n')
        return std::nullopt;
    MapHeader header;
    header.grey = p[1] == '5';
    size_t at = 3;
    const auto white = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    // A decimal number after white space, with the white space character that ends it.
    const auto number = [&]() -> std::optional<int64_t> {
        while (at < size && white(p[at]))
            ++at;
        int64_t value = 0;
        size_t digits = 0;
        for (; at < size && p[at] >= '0' && p[at] <= '9'; ++at, ++digits) {
            if (digits == 9)
                return std::nullopt;  // far beyond the pixel limit, or a maximum value beyond 255
            value = value * 10 + (p[at] - '0');
        }
        if (digits == 0 || at >= size || !white(p[at]))
            return std::nullopt;
        ++at;
        return value;
    };
    const std::optional<int64_t> width = number(), height = number(), maxval = number();
    if (!width || !height || !maxval || *width < 1 || *height < 1 || *maxval < 1 || *maxval > 255)
        return std::nullopt;
    header.width = *width;
    header.height = *height;
    header.dataOffset = at;
    return header;
}

// The encoder's sink: context is the Fd written to.
bool WriteToFd(void* context, const uint8_t* data, size_t size)
{
    return WriteWhole(static_cast<const Fd*>(context)->Get(), data, size);
}

// The permissions the written file gets: those of the file it replaces, or those a new file gets.
mode_t TargetMode(const char* target)
{
    struct stat existing{};
    if (::stat(target, &existing) == 0)
        return existing.st_mode & 0777;
    const mode_t mask = ::umask(0);  // the launcher has no other threads yet to race with
    ::umask(mask);
    return 0666 & ~mask;
}

// The rows of the map from in to the encoder, into a temporary file that goes where the target was.
bool Write(const Request& request, const MapHeader& header, int in)
{
    std::string temporary = std::string(request.target) + ".XXXXXX";
    Fd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.Get() < 0)
        return false;
    const auto written = [&] {
        jpeg::RowEncoder encoder(WriteToFd, &out);
        if (!encoder.Start(int(header.width), int(header.height),
                           header.grey ? jpeg::RowEncoder::Samples::Grey : jpeg::RowEncoder::Samples::Rgb,
                           request.settings))
            return false;
        constexpr int kBand = 16;
        const size_t rowBytes = size_t(header.width) * (header.grey ? 1 : 3);
        std::vector<unsigned char> band(rowBytes * kBand);
        uint8_t* rows[kBand];
        for (int i = 0; i < kBand; ++i)
            rows[i] = band.data() + size_t(i) * rowBytes;
        for (int64_t y = 0; y < header.height; y += kBand) {
            const int count = int(std::min<int64_t>(kBand, header.height - y));
            if (!ReadWhole(in, band.data(), rowBytes * size_t(count)) || !encoder.Write(rows, count))
                return false;
        }
        return encoder.Finish();
    }();
    const bool done = written && ::fchmod(out.Get(), TargetMode(request.target)) == 0 && ::close(out.Release()) == 0 &&
                      ::rename(temporary.c_str(), request.target) == 0;
    if (!done)
        ::unlink(temporary.c_str());
    return done;
}

}  // namespace

bool QuickConvert(int argc, char** argv)
{
    const std::optional<Request> request = Parse(argc, argv);
    if (!request)
        return false;
    const Fd in(::open(request->source, O_RDONLY | O_CLOEXEC));
    struct stat source{};
    if (in.Get() < 0 || ::fstat(in.Get(), &source) != 0 || !S_ISREG(source.st_mode) || source.st_size <= 10)
        return false;
    unsigned char start[256];
    const ssize_t got = ::pread(in.Get(), start, sizeof start, 0);
    const std::optional<MapHeader> header = got > 0 ? PlainHeader(start, size_t(got)) : std::nullopt;
    const std::optional<int64_t> limit = header ? DefaultPixelLimit() : std::nullopt;
    if (!limit || header->width > *limit || header->height > *limit / header->width)
        return false;
    // A map cut short is left to the commands, which convert what it holds and say it is damaged.
    const uint64_t data = uint64_t(header->width) * uint64_t(header->height) * (header->grey ? 1 : 3);
    if (uint64_t(source.st_size) < header->dataOffset + data || ::lseek(in.Get(), off_t(header->dataOffset), SEEK_SET) < 0)
        return false;
    return Write(*request, *header, in.Get());
}

}  // namespace vantoric::cli
