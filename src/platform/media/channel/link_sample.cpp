/*
 * Reads a state map into a LinkSample, where a key that is missing or holds another type gives
 * that field's fallback instead of an error.
 */
#include "platform/media/channel/link_sample.h"

LinkSample linkSampleOf(const QVariantMap& state) {
    const auto flag = [&state](const char* key) {
        const QVariant value = state.value(QLatin1String(key));
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    const auto number = [&state](const char* key, double none) {
        const QVariant value = state.value(QLatin1String(key));
        const int type = value.typeId();
        return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int
                   ? value.toDouble()
                   : none;
    };
    LinkSample sample;
    sample.readerIdle = flag("idle");
    sample.underrun = flag("underrun");
    sample.bufferedSeconds = number("cache-duration", 0);
    sample.inputBytesPerSecond = number("raw-input-rate", 0);
    // Missing twice running, it compares equal in linkSampled and counts as standing still.
    sample.readerSeconds = number("reader-pts", -1);
    return sample;
}
