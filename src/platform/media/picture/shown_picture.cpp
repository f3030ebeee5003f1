/*
 * Asks an mpv core for its current video frame with a raw screenshot command and turns the reply
 * into a QImage. The session overload passes its handle on; the other reads the reply's node map,
 * checks it and copies the pixels. A null core, a failed command or an unexpected reply gives a
 * null image.
 */
#include "platform/media/picture/shown_picture.h"

#include <mpv/client.h>

#include "platform/media/engine/mpv_session.h"

QImage shownPicture(MpvSession& session) { return shownPicture(session.handle()); }

QImage shownPicture(mpv_handle* core) {
    if (!core) return {};
    const char* args[] = {"screenshot-raw", "video", nullptr};
    mpv_node result;
    if (mpv_command_ret(core, args, &result) < 0) return {};
    QImage picture;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        // These start values fail the check below, so a reply that lacks a field gives no picture.
        // A 1920 x 1080 frame needs a stride of at least 7680, and at that stride 8294400 bytes.
        int64_t w = 0, h = 0, stride = 0;
        const mpv_byte_array* data = nullptr;
        bool bgr0 = false;
        for (int i = 0; i < result.u.list->num; ++i) {
            const char* key = result.u.list->keys[i];
            const mpv_node& value = result.u.list->values[i];
            if (value.format == MPV_FORMAT_INT64) {
                if (qstrcmp(key, "w") == 0) w = value.u.int64;
                if (qstrcmp(key, "h") == 0) h = value.u.int64;
                if (qstrcmp(key, "stride") == 0) stride = value.u.int64;
            } else if (value.format == MPV_FORMAT_STRING && qstrcmp(key, "format") == 0) {
                bgr0 = qstrcmp(value.u.string, "bgr0") == 0;
            } else if (value.format == MPV_FORMAT_BYTE_ARRAY && qstrcmp(key, "data") == 0) {
                data = value.u.ba;
            }
        }
        // bgr0 in memory is what QImage calls RGB32 on a little-endian machine.
        if (bgr0 && data && w > 0 && h > 0 && stride >= w * 4 && data->size >= size_t(stride * h))
            picture = QImage(static_cast<const uchar*>(data->data), int(w), int(h), int(stride),
                             QImage::Format_RGB32)
                          .copy();
    }
    // Releases the bytes that data points into, so the picture must be a deep copy by now.
    mpv_free_node_contents(&result);
    return picture;
}
