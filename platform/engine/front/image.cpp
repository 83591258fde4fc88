// Image files for the drawing front: PNG through libpng's simplified API
// (after a check of its chunks), JPEG through libjpeg (with its memory
// capped), BMP read here (uncompressed 1, 4, 8, 24 and 32-bit
// files, the layouts the platform's own bitmap files use), and the PNG
// writer for page bitmaps.
#include "platform/engine/front/image.h"

#include "platform/base/files.h"
#include "platform/engine/raster.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <png.h>

namespace zephra::front {

namespace {

// Rounds a row up to a multiple of 4 bytes: 15 bytes of pixels become 16, and 16 stay 16. BMP rows
// are padded the same way, but DecodeBmp works out the file's stride on its own and copies only
// the pixel bytes.
LONG StrideFor(ULONG format, LONG width) {
    return static_cast<LONG>((engine::RowBytes(format, width) + 3) & ~uint64_t{3});
}

// What libjpeg may allocate for one picture: the whole-picture coefficient
// buffer of a progressive file of the largest size fits, nothing larger.
constexpr long kJpegMemory = 256L << 20;
// A progressive file may hold any number of scans, each a pass over the
// whole picture; real encoders write about ten.
constexpr int kJpegMaxScans = 500;
// Deflate writes at most 1032 bytes for every compressed byte.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Both sides are bounded before they are multiplied, so the 64-bit product cannot overflow. 8192 x
// 4096 is exactly kMaxImagePixels and passes; 8192 x 4097 is refused. The arguments are 64-bit so
// that callers can pass unsigned or negated header values unchanged.
bool SizeOk(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= kMaxImagePixels;
}

std::string TooLarge(int64_t w, int64_t h) {
    return "picture of " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels is empty or larger than the " + std::to_string(kMaxImagePixels) +
           " pixels (at most 65535 a side) a picture may have";
}

// Reads byte by byte, so p needs no alignment. The top byte is made unsigned before its shift,
// because a value of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Mgr must stay the first member: libjpeg hands the callbacks only a pointer to it, and they cast
// that pointer back to JpegError to reach the jump buffer and the message.
struct JpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool Truncated;
};

// Warnings are not printed. A file cut short is refused, as a PNG or BMP
// cut short is: libjpeg would go on with grey for the missing part, and a
// card printed from it is a card lost.
void JpegQuiet(j_common_ptr) {}

void JpegWarning(j_common_ptr cinfo, int level) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    // The file's end, or its end marker, before the picture's last row.
    const int code = cinfo->err->msg_code;
    // Negative levels are warnings about damaged data; the others are trace messages, which are
    // dropped. Only the two codes that mean the data ran out end the decoding. Other warnings are
    // counted, and libjpeg carries on.
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        e->Truncated = true;
        std::longjmp(e->Jump, 1);
    }
    if (level < 0) {
        ++cinfo->err->num_warnings;
    }
}

// libjpeg does not expect error_exit to return, so control leaves by the jump to DecodeJpeg. The
// text is formatted first, while the error's code and parameters are still in place.
void JpegFail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->Message);
    std::longjmp(e->Jump, 1);
}

// Runs as libjpeg's progress callback, called repeatedly while it works through the scans, so a
// file with too many is stopped midway. The cast to a decompressor holds because DecodeJpeg
// installs this callback only on one.
void JpegScanLimit(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kJpegMaxScans) {
        auto* e = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(e->Message, sizeof e->Message, "more than %d scans", kJpegMaxScans);
        std::longjmp(e->Jump, 1);
    }
}

// One row of CMYK samples to blue, green, red. Files with the Adobe marker
// (nearly all CMYK files) store the inks inverted.
void CmykRow(const uint8_t* cmyk, uint8_t* bgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        // From here on each value is the light an ink lets through, 255 meaning no ink. Inverted
        // files already store that, so only the others are flipped.
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Each colour is its ink's light scaled by the black ink's, and the added 127 rounds to
        // nearest. Plain inks 0, 255, 255, 0 flip to 255, 0, 0, 255 and give blue 0, green 0, red
        // 255: pure red.
        bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

// Decodes one row at a time into a 24-bit image. Errors inside libjpeg come back through setjmp,
// while checks made here clean up and return by themselves. Either way the decompressor is
// destroyed, and out is assigned only once the whole picture has been read.
bool DecodeJpeg(std::span<const uint8_t> data, const std::string& name, Image* out,
                std::string* error) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    err.Message[0] = 0;
    err.Truncated = false;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors through it.
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegFail;
    err.Mgr.output_message = JpegQuiet;
    err.Mgr.emit_message = JpegWarning;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegScanLimit;
    // Everything the jump can skip lives outside this frame.
    auto im = std::make_unique<Image>();
    auto cmyk = std::make_unique<std::vector<uint8_t>>();
    // The first pass gets 0 and goes on; a later longjmp from a callback lands here with 1. The
    // message lives in err, not in the decompressor, so it can still be read after the destroy.
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error =
            name + (err.Truncated ? ": truncated JPEG (it ends inside its picture data)"
                                  : ": damaged or unsupported JPEG: " + std::string(err.Message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The memory limit and the progress hook are set after jpeg_create_decompress, since that call
    // clears the structure and creates its memory manager.
    cinfo.mem->max_memory_to_use = kJpegMemory;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The header alone gives the size, so an oversized picture is turned away before
    // jpeg_start_decompress allocates its working buffers.
    if (!SizeOk(cinfo.image_width, cinfo.image_height)) {
        *error = name + ": " + TooLarge(cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg turns YCCK into CMYK but does not turn CMYK into RGB, so both kinds are read as four
    // components and CmykRow does the rest. Other pictures are asked for directly in the blue,
    // green, red order an Image uses.
    const bool isCmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = isCmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int components = isCmyk ? 4 : 3;
    if (cinfo.output_components != components) {
        *error = name + ": unsupported JPEG colour layout";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    *im = Image::Make(static_cast<LONG>(cinfo.output_width), static_cast<LONG>(cinfo.output_height),
                      BMF_24BPP);
    if (isCmyk) {
        cmyk->resize(size_t{cinfo.output_width} * 4);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* target = im->Row(static_cast<LONG>(cinfo.output_scanline));
        // A CMYK row takes 4 bytes a pixel and the image row has room for 3, so it goes through
        // the scratch row; other rows are decoded straight into the image.
        JSAMPROW row = isCmyk ? cmyk->data() : target;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            break;
        }
        if (isCmyk) {
            CmykRow(cmyk->data(), target, cinfo.output_width, cinfo.saw_Adobe_marker != 0);
        }
    }
    // Had the loop stopped early, this call would raise an error for the missing rows and end in
    // the setjmp branch, so a partial picture does not reach out.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *out = std::move(*im);
    return true;
}

// The chunk layout of a PNG file, checked before libpng decodes it: every
// chunk whole, IHDR first with a size within the limit, image data long
// enough for the declared size, and an IEND.
bool CheckPngChunks(std::span<const uint8_t> data, std::string* why) {
    // Chunks start after the 8-byte signature, which KindOf has already matched; the size
    // subtraction below relies on those 8 bytes being there.
    size_t at = 8;
    uint64_t idat = 0;
    uint64_t raw = 0;
    bool first = true;
    for (;;) {
        // A chunk takes at least 12 bytes: length, type and checksum. Each step moves by a length
        // already checked to fit, so at never passes the end and this subtraction cannot wrap.
        if (data.size() - at < 12) {
            *why = "truncated PNG (it ends before its IEND chunk)";
            return false;
        }
        const uint32_t length = Be32(&data[at]);
        const uint8_t* type = &data[at + 4];
        if (length > 0x7FFFFFFF || data.size() - at - 12 < length) {
            *why = "truncated PNG (a chunk runs past the end of the file)";
            return false;
        }
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length < 13) {
                *why = "damaged PNG (no image header)";
                return false;
            }
            const uint8_t* h = &data[at + 8];
            const uint32_t w = Be32(h), ht = Be32(h + 4);
            if (!SizeOk(w, ht)) {
                *why = TooLarge(w, ht);
                return false;
            }
            // Bits per pixel from depth and colour type (grey, -, RGB,
            // palette, grey + alpha, -, RGBA).
            static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
            // An unknown colour type counts as 0 channels, which leaves raw at one byte a row, so
            // refusing the type is left to libpng.
            const unsigned channels = h[9] < 7 ? kChannels[h[9]] : 0;
            // Each row has one filter byte before its pixels, which are rounded up to whole bytes.
            // 100 x 50 pixels of 8-bit RGB need 50 * (1 + 300) = 15050 bytes.
            raw = uint64_t{ht} * (1 + (uint64_t{w} * h[8] * channels + 7) / 8);
            first = false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size_t{length};
    }
    // Compares the most the image data could unpack to with what the picture needs. For 15050
    // bytes, 13 compressed bytes are refused (13 * 1032 + 1024 = 14440) and 14 pass (15472).
    // Passing does not prove the data complete; libpng still has to decode it.
    if (idat * kDeflateMaxRatio + 1024 < raw) {
        *why = "truncated PNG (too little image data for its size)";
        return false;
    }
    return true;
}

bool DecodePng(std::span<const uint8_t> data, const std::string& name, Image* out,
               std::string* error) {
    std::string why;
    if (!CheckPngChunks(data, &why)) {
        *error = name + ": " + why;
        return false;
    }
    png_image img;
    // libpng's simplified API requires the structure to be zeroed and its version set before the
    // first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) {
        *error = name + ": damaged PNG: " + img.message;
        return false;
    }
    // The begin call has filled in the file's own format; replacing it here asks libpng to convert
    // while reading. As the new format has no alpha, transparent pixels are blended with the
    // background colour passed below.
    img.format = PNG_FORMAT_BGR;
    Image im = Image::Make(static_cast<LONG>(img.width), static_cast<LONG>(img.height), BMF_24BPP);
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&img, &white, im.Bits.data(), im.Stride, nullptr)) {
        *error = name + ": damaged PNG: " + img.message;
        png_image_free(&img);
        return false;
    }
    *out = std::move(im);
    return true;
}

bool DecodeBmp(std::span<const uint8_t> data, const std::string& name, Image* out,
               std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = name + ": " + why;
        return false;
    };
    // KindOf has seen only the two letters. The 54 bytes asked for here cover the file header and
    // the smallest info header accepted, and so every fixed field read below.
    if (data.size() < 14 + 40 || data[0] != 'B' || data[1] != 'M') {
        return fail("truncated BMP (shorter than its headers)");
    }
    const uint32_t offBits = Le32(&data[10]);
    const uint8_t* ih = &data[14];
    const uint32_t ihSize = Le32(ih);
    // The sum is made in 64 bits so that a huge header size cannot wrap round and pass. The size
    // matters again later, because the colour table begins right after the info header.
    if (ihSize < 40 || 14 + static_cast<uint64_t>(ihSize) > data.size()) {
        return fail("unsupported BMP header");
    }
    const int32_t w = static_cast<int32_t>(Le32(ih + 4));
    const int32_t h = static_cast<int32_t>(Le32(ih + 8));
    const uint16_t bits = Le16(ih + 14);
    const uint32_t compression = Le32(ih + 16);
    uint32_t colours = Le32(ih + 32);
    const bool topDown = h < 0;
    // A negative height marks a file stored top row first. It is widened before the sign changes,
    // since the lowest 32-bit value has no positive counterpart.
    const int64_t height = topDown ? -static_cast<int64_t>(h) : h;
    if (!SizeOk(w, height)) {
        return fail(TooLarge(w, height));
    }
    // Every depth the engine draws but 16 bits, which the reader does not take.
    const ULONG format = bits == 16 ? 0 : engine::FormatOfBitCount(bits);
    if (format == 0) {
        return fail("unsupported BMP depth of " + std::to_string(bits) + " bits per pixel");
    }
    // Only uncompressed files; 32-bit files may declare the standard masks.
    if (compression != 0 && !(compression == 3 && bits == 32)) {
        return fail("compressed BMP files are not supported");
    }
    // The pixels must all be in the file before memory is taken for them.
    const uint64_t fileStride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
    // The offset is tested first; otherwise the subtraction after it could wrap and let a short
    // file through.
    if (offBits > data.size() ||
        fileStride * static_cast<uint64_t>(height) > data.size() - offBits) {
        return fail("truncated BMP (pixel data cut short)");
    }
    std::vector<ULONG> palette;
    if (bits <= 8) {
        const uint32_t maxColours = 1u << bits;
        // A count of 0 means a full table in the BMP format, and a larger count than the depth can
        // index is cut down to it.
        if (colours == 0 || colours > maxColours) {
            colours = maxColours;
        }
        const uint64_t palOff = 14 + static_cast<uint64_t>(ihSize) + (compression == 3 ? 12 : 0);
        if (palOff + 4ull * colours > data.size()) {
            return fail("truncated BMP (colour table cut short)");
        }
        // The table gets an entry for each index a pixel can hold, even when the file lists fewer;
        // the rest stay black.
        palette.resize(maxColours, 0);
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* q = &data[palOff + 4 * i];
            // Entries are stored blue, green, red and a spare byte, so 10 20 30 00 in hexadecimal
            // becomes 0x302010.
            palette[i] = (static_cast<ULONG>(q[2]) << 16) | (q[1] << 8) | q[0];
        }
    }
    Image im = Image::Make(w, static_cast<LONG>(height), format);
    im.Palette = std::move(palette);
    const size_t rowBytes = static_cast<size_t>(engine::RowBytes(format, w));
    for (int64_t y = 0; y < height; ++y) {
        // Turns bottom-up files over: with a height of 3, image rows 0, 1, 2 come from file rows
        // 2, 1, 0.
        const int64_t fileRow = topDown ? y : height - 1 - y;
        std::memcpy(im.Row(static_cast<LONG>(y)),
                    &data[offBits + static_cast<uint64_t>(fileRow) * fileStride], rowBytes);
    }
    *out = std::move(im);
    return true;
}

enum class Kind { Png, Jpeg, Bmp, Unknown };

// Goes by the leading bytes and not by the file's name. Each length is checked before its bytes
// are compared, so empty or very short input ends as Unknown.
Kind KindOf(std::span<const uint8_t> d) {
    if (d.size() >= 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        return Kind::Png;
    }
    if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        return Kind::Jpeg;
    }
    if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') {
        return Kind::Bmp;
    }
    return Kind::Unknown;
}

// Serves the loaders that accept one format only: a PNG given to LoadJpeg is refused here,
// although DecodeImage could read it.
bool LoadAs(Kind kind, const char* kindName, const std::string& path, Image* out,
            std::string* error) {
    std::vector<uint8_t> bytes;
    if (!base::ReadWholeFile(path, &bytes, error, kMaxImageFileBytes)) {
        return false;
    }
    if (KindOf(bytes) != kind) {
        *error = path + ": not a " + kindName + " file";
        return false;
    }
    return DecodeImage(bytes, path, out, error);
}

} // namespace

// Does not check the size; the decoders here pass the dimensions through SizeOk before they call
// it. Palette is left empty for the caller to fill.
Image Image::Make(LONG width, LONG height, ULONG format) {
    Image im;
    im.Width = width;
    im.Height = height;
    im.Format = format;
    im.Stride = StrideFor(format, width);
    im.Bits.assign(static_cast<size_t>(im.Stride) * static_cast<size_t>(height), 0);
    return im;
}

// Each decoder assigns out only as its last step, so after a failure the caller's image is as it
// was.
bool DecodeImage(std::span<const uint8_t> bytes, const std::string& name, Image* out,
                 std::string* error) {
    switch (KindOf(bytes)) {
    case Kind::Png:
        return DecodePng(bytes, name, out, error);
    case Kind::Jpeg:
        return DecodeJpeg(bytes, name, out, error);
    case Kind::Bmp:
        return DecodeBmp(bytes, name, out, error);
    case Kind::Unknown:
        break;
    }
    *error =
        name + (bytes.empty() ? ": empty file, not an image" : ": not a PNG, JPEG or BMP file");
    return false;
}

bool LoadImageFile(const std::string& path, Image* out, std::string* error) {
    std::vector<uint8_t> bytes;
    return base::ReadWholeFile(path, &bytes, error, kMaxImageFileBytes) &&
           DecodeImage(bytes, path, out, error);
}

bool LoadPng(const std::string& path, Image* out, std::string* error) {
    return LoadAs(Kind::Png, "PNG", path, out, error);
}

bool LoadJpeg(const std::string& path, Image* out, std::string* error) {
    return LoadAs(Kind::Jpeg, "JPEG", path, out, error);
}

bool LoadBmp(const std::string& path, Image* out, std::string* error) {
    return LoadAs(Kind::Bmp, "BMP", path, out, error);
}

ULONG SurfaceColour(const SURFOBJ* pso, LONG x, LONG y, const std::vector<ULONG>* palette) {
    const ULONG fmt = pso->iBitmapFormat;
    const uint32_t v = engine::raster::ReadPixel(engine::raster::RowPtr(pso, y), fmt, x);
    if (palette != nullptr && engine::BitsPerPixel(fmt) <= 8) {
        // An index beyond the palette gives black instead of reading past its end.
        return v < palette->size() ? (*palette)[v] : 0;
    }
    switch (fmt) {
    case BMF_1BPP:
        return v ? 0xFFFFFF : 0;
    case BMF_4BPP:
        // Repeats the 4-bit value in all six hex digits, so 0 is black, 0xA is 0xAAAAAA and 15 is
        // full white. The 8-bit case does the same with whole bytes.
        return v * 0x111111;
    case BMF_8BPP:
        return v * 0x010101;
    default:
        return engine::raster::DecodeColour(v, fmt, PAL_BGR);
    }
}

namespace {

// Expects rgb to hold w * h * 3 bytes without row padding. A failed write or rename removes the
// partial file and leaves what was at path before.
bool WriteRgbPng(const std::vector<uint8_t>& rgb, LONG w, LONG h, const std::string& path,
                 std::string* error) {
    const std::string tmp = path + ".part";
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, tmp.c_str(), 0, rgb.data(), w * 3, nullptr)) {
        *error = path + ": " + img.message;
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        *error = path + ": " + ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool WritePng(const SURFOBJ* pso, const std::string& path, std::string* error,
              const std::vector<ULONG>* palette) {
    // Formats without a known pixel size are refused as well, since their pixels could not be read
    // one by one.
    if (pso == nullptr || pso->pvScan0 == nullptr ||
        engine::BitsPerPixel(pso->iBitmapFormat) == 0 || pso->sizlBitmap.cx <= 0 ||
        pso->sizlBitmap.cy <= 0) {
        *error = path + ": no picture to write";
        return false;
    }
    const LONG w = pso->sizlBitmap.cx, h = pso->sizlBitmap.cy;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            const ULONG c = SurfaceColour(pso, x, y, palette);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    }
    return WriteRgbPng(rgb, w, h, path, error);
}

bool WritePng(const Image& image, const std::string& path, std::string* error) {
    SURFOBJ so{};
    so.sizlBitmap = SIZEL{image.Width, image.Height};
    // SURFOBJ has only non-const pointers, hence the cast; the overload called below just reads
    // the pixels. The first scan line is the start of the buffer because an Image is stored top
    // row first.
    so.pvBits = so.pvScan0 = const_cast<uint8_t*>(image.Bits.data());
    so.lDelta = image.Stride;
    so.iBitmapFormat = image.Format;
    // An empty palette is passed as none. Passed as it is, it would put every index out of range
    // and turn an indexed image black, where the grey levels are wanted.
    return WritePng(&so, path, error, image.Palette.empty() ? nullptr : &image.Palette);
}

} // namespace zephra::front
