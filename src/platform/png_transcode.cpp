#include "platform/png_transcode.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "platform/heif_dimensions.hpp"

namespace veltrane::platform {

namespace {

// Refuses a too-large image as soon as its size is known, before its pixels exist.
void guard_size(GdkPixbufLoader* loader, int width, int height, gpointer) {
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxDecodedPixels) {
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

using Loader = std::unique_ptr<GdkPixbufLoader, Unref>;

// The loader holding the decoded image, or nothing when it cannot be decoded.
Loader decode(std::string_view image_bytes) {
    // The HEIF loader decodes before it reports the size to guard_size: read
    // the declared sizes first. Whatever declares none is refused here too,
    // as the HEIF decoder would refuse it.
    if (looks_like_iso_media(image_bytes)) {
        const auto pixels = largest_declared_heif_pixels(image_bytes);
        if (!pixels || *pixels == 0 || *pixels > kMaxDecodedPixels) return nullptr;
    }
    Loader loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(guard_size), nullptr);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(image_bytes.data()),
                                                 image_bytes.size(), &error);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    g_clear_error(&error);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) <= 0) return nullptr;
    return loader;
}

}  // namespace

bool decodes_whole_image(std::string_view image_bytes) { return decode(image_bytes) != nullptr; }

std::expected<std::string, TranscodeFailure> transcode_to_png(std::string_view image_bytes) {
    const Loader loader = decode(image_bytes);
    if (!loader) return std::unexpected(TranscodeFailure::decode);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());

    GError* error = nullptr;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
        g_clear_error(&error);
        return std::unexpected(TranscodeFailure::encode);
    }
    std::string png(buffer, size);
    g_free(buffer);
    return png;
}

}  // namespace veltrane::platform
