#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// How a fetched script's bytes become text, as a browser decides it.
namespace text_decoding {

// The charset parameter of an HTTP Content-Type value ("" when none).
QString charsetOfContentType(const QByteArray& contentType);

// True for the labels a browser decodes as GBK/GB18030 (gb2312, gbk, x-gbk,
// cp936, ...), compared without case and surrounding blanks.
bool isChineseLabel(const QString& label);

struct Decoded {
    std::optional<QString> text;  // nothing when no decoder could be made
    QString error;
};

// True for the labels of UTF-8 (utf-8, utf8, unicode-1-1-utf-8, ...).
bool isUtf8Label(const QString& label);

// The HTTP charset wins over the script element's charset attribute; a UTF-8
// byte order mark wins over both. UTF-8 labels decode as UTF-8. Chinese labels
// decode as GB18030, which reads GB2312 and GBK text too. Another label decodes
// with its own decoder when one exists that reads ASCII as ASCII (as every
// charset for a byte text does). Anything else (no label, an unknown one, or
// one unusable for a byte text such as utf-16) falls back to the catalogue's
// own GB2312, decoded as GB18030.
Decoded decodeScript(const QByteArray& bytes, const QString& httpCharset,
                     const QString& elementCharset);

}  // namespace text_decoding
