#pragma once

#include <QVariant>

struct mpv_handle;
struct mpv_node;

// Values between Qt and libmpv: what the engine reads, as QVariant (maps as QVariantMap,
// lists as QVariantList), and what it is told, in the format its type asks for.
QVariant variantOf(const mpv_node& node);

// Queued to the core; libmpv copies the value at once. A bool goes as a flag, a whole number as
// an integer, a double as a double, anything else as its text.
void setPropertyAsync(mpv_handle* core, const char* name, const QVariant& value);
