/*
 * Translates between libmpv's tagged values and QVariant, by the node's format tag one way and the
 * QVariant's type id the other. Neither function keeps state or frees what it is given.
 */
#include "platform/media/engine/mpv_values.h"

#include <mpv/client.h>

#include <QByteArray>
#include <QString>

// Recurses through maps and lists, copying each level, so the result outlives the node: a map of
// "id" 2 and flag 1 becomes a QVariantMap holding qint64 2 and true.
QVariant variantOf(const mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING:
            return QString::fromUtf8(node.u.string);
        case MPV_FORMAT_FLAG:
            // libmpv stores a flag as an int; without the cast it would go back through
            // setPropertyAsync as a whole number.
            return bool(node.u.flag);
        case MPV_FORMAT_INT64:
            return qint64(node.u.int64);
        case MPV_FORMAT_DOUBLE:
            return node.u.double_;
        case MPV_FORMAT_NODE_MAP: {
            QVariantMap map;
            for (int i = 0; i < node.u.list->num; ++i)
                map.insert(QString::fromUtf8(node.u.list->keys[i]),
                           variantOf(node.u.list->values[i]));
            return map;
        }
        case MPV_FORMAT_NODE_ARRAY: {
            QVariantList list;
            for (int i = 0; i < node.u.list->num; ++i)
                list.append(variantOf(node.u.list->values[i]));
            return list;
        }
        default:
            return {};
    }
}

void setPropertyAsync(mpv_handle* core, const char* name, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool: {
            int flag = value.toBool() ? 1 : 0;
            mpv_set_property_async(core, 0, name, MPV_FORMAT_FLAG, &flag);
            break;
        }
        case QMetaType::Int:
        // Unsigned and float variants match no case and go as text.
        case QMetaType::LongLong: {
            int64_t number = value.toLongLong();
            mpv_set_property_async(core, 0, name, MPV_FORMAT_INT64, &number);
            break;
        }
        case QMetaType::Double: {
            double number = value.toDouble();
            mpv_set_property_async(core, 0, name, MPV_FORMAT_DOUBLE, &number);
            break;
        }
        default: {
            // Keeps the bytes alive during the call, since data only points into them; an invalid
            // QVariant gives an empty string.
            const QByteArray text = value.toString().toUtf8();
            const char* data = text.constData();
            mpv_set_property_async(core, 0, name, MPV_FORMAT_STRING, &data);
            break;
        }
    }
}
